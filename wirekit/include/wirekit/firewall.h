// wirekit/firewall.h - the firewall's exception switch and authorised-application list for the
// current profile, through the platform's firewall COM objects.
//
// Every operation returns 1 for success or yes and 0 for failure or no; nothing throws. Paths
// and display names are texts in the system's ANSI code page.
#pragma once

#include "wirekit/config.h"

// Declared by the platform's netfw.h; only the pointer is needed here.
struct INetFwProfile;

class WIREKIT_API KFireWallBase {
 public:
  KFireWallBase();
  virtual ~KFireWallBase();

  KFireWallBase(const KFireWallBase&) = delete;
  KFireWallBase& operator=(const KFireWallBase&) = delete;
};

// Owns COM for the thread that constructs it (single-threaded apartment), so it must be
// destroyed on that same thread.
class WIREKIT_API KXPFireWallImpl : public KFireWallBase {
 public:
  KXPFireWallImpl();
  ~KXPFireWallImpl() override;

  // The process-wide object, created and initialised on first use; null while the platform
  // offers no firewall profile (the next call tries again). Not synchronised: call Instance and
  // RemoveInstance from one thread.
  static KXPFireWallImpl* Instance();
  static void RemoveInstance();

  // Obtains the current profile. A second call replaces the held profile only once a new one
  // has been obtained.
  int Init();

  int AreExceptionAllowed();
  int SetExceptionAllowed(int allowed);

  int IsAppEnabled(const char* path);
  int SetAppEnabled(const char* path, int enabled);
  int AddAuthorizedApp(const char* path, const char* name);
  int RemoveApp(const char* path);

 protected:
  int IsFirewallPresent() const;

 private:
  INetFwProfile* profile_;

  static KXPFireWallImpl* m_pMainInstance;
};
