// Lifetime of the firewall object: COM for its thread, the singleton and the held profile.
#include "wirekit/firewall.h"

#include <netfw.h>

#include <new>

#include "firewall/com_call.h"

using wirekit::detail::ComRef;
using wirekit::detail::NoThrow;
using wirekit::detail::Obtained;

KXPFireWallImpl* KXPFireWallImpl::m_pMainInstance = nullptr;

namespace {

// A thread already in the multithreaded apartment refuses a single-threaded one. Joining the
// apartment it has keeps our CoUninitialize balanced; otherwise the destructor would take COM
// away from whoever initialised the thread.
void EnterThreadApartment() {
  if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == RPC_E_CHANGED_MODE)
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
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
