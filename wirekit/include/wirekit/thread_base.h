// wirekit/thread_base.h - one thread with a stop event and a bounded stop.
//
// The thread runs the given routine with the object as its argument, or the default routine:
// OnBeforeEnter, then Run(INFINITE) until the stop event is signalled, then OnBeforeExit.
// StopThread signals the stop event and waits up to the stop wait; a thread still running then
// is ended by force and OnBeforeExit runs on the stopping thread instead.
//
// Holding the thread back until the object is built: a thread that starts inside a constructor
// could otherwise call a virtual hook while the subclass is still being constructed, reaching the
// base's hook or a half-built object. StartThread(true) creates the thread suspended, and the
// StartGate resumes it. The gate is a defaulted last argument of the starting constructors, so
// the temporary lives in the expression that creates the object and ends after the most-derived
// constructor has finished. A subclass that overrides hooks takes the gate the same way and
// passes it on:
//     MySession(const KThreadBase::StartGate &gate = KThreadBase::StartGate())
//         : KThreadImpl(this, gate) {}
// The thread therefore runs once the creating expression has ended: an expression that creates
// the object must not also wait for the thread (Serve(*new Session) would hold it until Serve
// returns). StopThread resumes a thread that is still held, so destroying the object early never
// waits.
// A subclass whose overrides the thread calls must stop the thread in its own destructor.
//
// Forgetting the gate fails loudly: a subclass that lets KThreadImpl's constructor take its own
// default gate (MySession() : KThreadImpl(this) {}) has its thread let go at the end of that
// base initialiser, before the subclass exists. The thread remembers the class the object was
// when it was let go; a StopThread (or Stop) that then finds the object to be of a subclass
// still stops the thread but returns 0 and writes a debugger line, so a test of the subclass
// that checks Stop() == 1 fails. Pass the gate on and Stop returns 1. Only that first step down
// from KThreadImpl is checked: a class derived from such a subclass takes the gate and passes it
// on in the same way, and forgetting it there goes unnoticed (the thread runs as soon as the
// subclass in between is built, before the class derived from it is).
//
// Virtual operations in slot order: destructor, Run, OnBeforeEnter, OnBeforeExit.
#pragma once

#include <typeinfo>

#include "wirekit/config.h"

class WIREKIT_API KThreadBase {
 public:
  // Ends after the full-expression that constructed the object; then lets the thread run.
  class WIREKIT_API StartGate {
   public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

   private:
    friend class KThreadBase;
    mutable KThreadBase* thread_;
  };

  // Enumerators rather than static constants: a program that binds one to a reference would
  // otherwise need a data symbol that no dllimport can reach.
  // kStopWaitMs: the stop wait that StopThread uses by default.
  enum : unsigned long { kStopWaitMs = 1000, kRunPauseMs = 100 };

  explicit KThreadBase(LPTHREAD_START_ROUTINE procedure);
  virtual ~KThreadBase();
  KThreadBase(const KThreadBase&) = delete;
  KThreadBase& operator=(const KThreadBase&) = delete;

  // 1 when the thread was created, else 0. Held threads wait for the gate (see above).
  int StartThread(bool held = false);
  // 1 once no thread is left; 0 when a hook called from here throws, or when the thread was let
  // go before a subclass of KThreadImpl was built (see above).
  int StopThread();

  // Pauses kRunPauseMs and returns 0.
  virtual int Run(unsigned long timeout);
  virtual int OnBeforeEnter();
  virtual int OnBeforeExit();

 protected:
  // Links the gate to this object: the thread created by StartThread(true) runs when it ends.
  void HoldUntil(const StartGate& gate);
  void ReleaseThread();

  LPTHREAD_START_ROUTINE procedure_;
  HANDLE stop_event_;
  unsigned long thread_id_;
  HANDLE thread_handle_;
  unsigned long stop_wait_;
  bool owns_stop_event_;
  // Additions after the documented fields: the suspended state and its gate.
  bool held_;
  const StartGate* gate_;
  // The class the object was when its held thread was let go; null for a thread never held.
  const std::type_info* released_as_;

 private:
  static DWORD WINAPI DefaultThreadProc(void* object);
  void RunDefaultLoop();
  void WaitOrForceEnd();
  // The held thread was let go while the object was only a KThreadImpl, and now it is more.
  bool LetGoBeforeBuilt() const;
};
