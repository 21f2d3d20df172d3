// The firewall of the current profile through the platform's COM objects: the object's lifetime
// (COM for its thread, the singleton and the held profile), the exception switch and the list of
// authorised applications.
#include "wirekit/firewall.h"

#include <netfw.h>

#include <new>

#include "firewall/bstr_text.h"
#include "firewall/com_call.h"

using wirekit::detail::BstrText;
using wirekit::detail::ComRef;
using wirekit::detail::NoThrow;
using wirekit::detail::Obtained;

KFireWallBase::KFireWallBase() {}

KFireWallBase::~KFireWallBase() {}

KXPFireWallImpl* KXPFireWallImpl::m_pMainInstance = nullptr;

namespace {

// A thread already in the multithreaded apartment refuses a single-threaded one. Joining the
// apartment it has keeps our CoUninitialize balanced; otherwise the destructor would take COM
// away from whoever initialised the thread.
void EnterThreadApartment() {
  if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == RPC_E_CHANGED_MODE)
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

bool GetList(INetFwProfile* profile, ComRef<INetFwAuthorizedApplications>& apps) {
  return Obtained(profile->get_AuthorizedApplications(apps.Out()), apps);
}

// The list's entry for path; false when the path is not listed (the list's Item fails).
bool FindApp(INetFwProfile* profile, const char* path, ComRef<INetFwAuthorizedApplication>& app) {
  ComRef<INetFwAuthorizedApplications> apps;
  if (!GetList(profile, apps)) return false;
  BstrText widePath(path);
  if (!widePath) return false;
  return Obtained(apps->Item(widePath.Get(), app.Out()), app);
}

bool NewApp(ComRef<INetFwAuthorizedApplication>& app) {
  HRESULT hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwAuthorizedApplication, app.OutVoid());
  return Obtained(hr, app);
}

}  // namespace

KXPFireWallImpl::KXPFireWallImpl() : profile_(nullptr) { EnterThreadApartment(); }

KXPFireWallImpl::~KXPFireWallImpl() {
  {
    ComRef<INetFwProfile> profile(profile_);
    profile_ = nullptr;
  }
  CoUninitialize();
}

KXPFireWallImpl* KXPFireWallImpl::Instance() {
  if (m_pMainInstance) return m_pMainInstance;
  m_pMainInstance = new (std::nothrow) KXPFireWallImpl();
  if (!m_pMainInstance) return nullptr;
  m_pMainInstance->Init();
  if (!m_pMainInstance->IsFirewallPresent()) RemoveInstance();
  return m_pMainInstance;
}

void KXPFireWallImpl::RemoveInstance() {
  delete m_pMainInstance;
  m_pMainInstance = nullptr;
}

int KXPFireWallImpl::Init() {
  return NoThrow([this] {
    ComRef<INetFwMgr> manager;
    HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, manager.OutVoid());
    if (!Obtained(hr, manager)) return 0;
    ComRef<INetFwPolicy> policy;
    if (!Obtained(manager->get_LocalPolicy(policy.Out()), policy)) return 0;
    ComRef<INetFwProfile> profile;
    if (!Obtained(policy->get_CurrentProfile(profile.Out()), profile)) return 0;

    ComRef<INetFwProfile> previous(profile_);
    profile_ = profile.Detach();
    return 1;
  });
}

int KXPFireWallImpl::IsFirewallPresent() const { return profile_ != nullptr ? 1 : 0; }

// ---- The switch that allows or forbids every exception at once ----

// The platform keeps it negated ("exceptions not allowed"); callers see it the positive way round.
int KXPFireWallImpl::AreExceptionAllowed() {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this] {
    VARIANT_BOOL notAllowed = VARIANT_TRUE;
    if (FAILED(profile_->get_ExceptionsNotAllowed(&notAllowed))) return 0;
    return notAllowed == VARIANT_FALSE ? 1 : 0;
  });
}

int KXPFireWallImpl::SetExceptionAllowed(int allowed) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, allowed] {
    VARIANT_BOOL notAllowed = allowed ? VARIANT_FALSE : VARIANT_TRUE;
    return SUCCEEDED(profile_->put_ExceptionsNotAllowed(notAllowed)) ? 1 : 0;
  });
}

// ---- The list of authorised applications, keyed by executable path ----

int KXPFireWallImpl::IsAppEnabled(const char* path) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, path] {
    ComRef<INetFwAuthorizedApplication> app;
    if (!FindApp(profile_, path, app)) return 0;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(app->get_Enabled(&enabled))) return 0;
    return enabled != VARIANT_FALSE ? 1 : 0;
  });
}

int KXPFireWallImpl::SetAppEnabled(const char* path, int enabled) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, path, enabled] {
    ComRef<INetFwAuthorizedApplication> app;
    if (!FindApp(profile_, path, app)) return 0;
    return SUCCEEDED(app->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE)) ? 1 : 0;
  });
}

// The new entry's scope, IP version, remote addresses and enabled state stay the platform's
// defaults.
int KXPFireWallImpl::AddAuthorizedApp(const char* path, const char* name) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, path, name] {
    ComRef<INetFwAuthorizedApplications> apps;
    if (!GetList(profile_, apps)) return 0;
    BstrText widePath(path);
    BstrText wideName(name);
    if (!widePath || !wideName) return 0;
    ComRef<INetFwAuthorizedApplication> app;
    if (!NewApp(app)) return 0;
    if (FAILED(app->put_ProcessImageFileName(widePath.Get()))) return 0;
    if (FAILED(app->put_Name(wideName.Get()))) return 0;
    widePath.Free();
    wideName.Free();
    return SUCCEEDED(apps->Add(app.Get())) ? 1 : 0;
  });
}

int KXPFireWallImpl::RemoveApp(const char* path) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, path] {
    ComRef<INetFwAuthorizedApplications> apps;
    if (!GetList(profile_, apps)) return 0;
    BstrText widePath(path);
    if (!widePath) return 0;
    return SUCCEEDED(apps->Remove(widePath.Get())) ? 1 : 0;
  });
}
