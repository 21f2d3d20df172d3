// The profile's list of authorised applications, keyed by executable path.
#include "wirekit/firewall.h"

#include <netfw.h>

#include "firewall/bstr_text.h"
#include "firewall/com_call.h"

using wirekit::detail::BstrText;
using wirekit::detail::ComRef;
using wirekit::detail::NoThrow;
using wirekit::detail::Obtained;

namespace {

// The list is fetched from the profile again for each operation; nothing here keeps it between
// calls.
bool GetList(INetFwProfile* profile, ComRef<INetFwAuthorizedApplications>& apps) {
  return Obtained(profile->get_AuthorizedApplications(apps.Out()), apps);
}

// The list's entry for path; false when the path is not listed (the list's Item fails).
bool FindApp(INetFwProfile* profile, const char* path, ComRef<INetFwAuthorizedApplication>& app) {
  ComRef<INetFwAuthorizedApplications> apps;
  if (!GetList(profile, apps)) return false;
  BstrText widePath(path);
  // A path that fails to convert ends the lookup here, so callers see the same false as for an
  // unlisted path.
  if (!widePath) return false;
  return Obtained(apps->Item(widePath.Get(), app.Out()), app);
}

// Creates a blank entry that is in no list until AddAuthorizedApp fills it and passes it to Add.
// On a thread without COM initialised, CoCreateInstance fails and the add returns 0.
bool NewApp(ComRef<INetFwAuthorizedApplication>& app) {
  HRESULT hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwAuthorizedApplication, app.OutVoid());
  return Obtained(hr, app);
}

}  // namespace

// A 0 means disabled, but also no firewall, an unlisted path or a failed call; the result does not
// tell these apart.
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

// Changes an existing entry only: an unlisted path gives 0 and is not added.
int KXPFireWallImpl::SetAppEnabled(const char* path, int enabled) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, path, enabled] {
    ComRef<INetFwAuthorizedApplication> app;
    if (!FindApp(profile_, path, app)) return 0;
    // VARIANT_TRUE is -1, so the flag is mapped, not cast: an enabled of 1 or 2 goes out as -1.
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
    // A COM callee copies the input strings it keeps, so both can be freed before Add.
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
    // Remove takes the path itself, without FindApp first, so its own HRESULT decides the result
    // for an unlisted path.
    return SUCCEEDED(apps->Remove(widePath.Get())) ? 1 : 0;
  });
}
