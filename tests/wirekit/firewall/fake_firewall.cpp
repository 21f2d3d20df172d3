/*
 * Imitates the Windows Firewall COM objects in memory, so that code creating them through COM
 * works on a plain list instead of the real settings. A Registration announces two class factories
 * to COM; a created manager then leads through policy and profile to the application list. The
 * objects are short-lived, and the lasting state sits in the shared store. Steps are logged in
 * calls, and plan can make a chosen one fail, throw or give no pointer. COM must be initialized
 * before a Registration is made.
 */
#include "fake_firewall.h"

#include <netfw.h>
#include <oleauto.h>

#include <stdexcept>

namespace fakefw {

// Shared by all the fake objects, so a second profile or list created later sees what the first
// one changed.
Store store;
Plan plan;
std::vector<std::string> calls;

namespace {

// Sum of the references held on all Fake objects. It is 0 again once each AddRef has been matched
// by a Release; the static factories do not take part.
long g_references = 0;

struct Injected : std::runtime_error {
  Injected() : std::runtime_error("injected fault") {}
};

// Logs the call and answers what the plan says for it.
HRESULT Enter(const char* step) {
  // Logged before the plan is looked at, so a step that fails or throws appears in the list too.
  calls.push_back(step);
  if (plan.step != step) return S_OK;
  switch (plan.fault) {
    case Fault::Fail:
      return plan.failure;
    case Fault::Throw:
      throw Injected();
    // NullOut also ends here: the step itself succeeds, and HandOut then withholds the pointer.
    default:
      return S_OK;
  }
}

// Describes a call that reports success but leaves the out pointer null, a case that checking the
// HRESULT alone does not catch.
bool NullOut(const char* step) { return plan.step == step && plan.fault == Fault::NullOut; }

// Ignores case, as Windows paths do. The pointer goes into the vector, so it is valid only until
// an entry is added or removed.
Entry* Find(const std::wstring& path) {
  for (Entry& e : store.apps)
    if (_wcsicmp(e.path.c_str(), path.c_str()) == 0) return &e;
  return nullptr;
}

// A null BSTR counts as an empty string by COM convention. The length comes from the BSTR itself,
// not from a terminating zero.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

template <class I>
class Fake : public I {
 public:
  // Release deletes through this base, so the destructor has to be virtual to reach the derived
  // object's members.
  virtual ~Fake() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // The firewall interfaces derive from IDispatch and that from IUnknown, so one pointer answers
    // all three identifiers.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++g_references;
    return ++refs_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --g_references;
    // Copied to a local because refs_ no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  // Starts at 0, so whoever creates an object must call AddRef before anything can release it.
  ULONG refs_ = 0;
};

// Hands out a new T through `out`, or none when the plan says the call gives no pointer.
template <class T, class I, class... Args>
HRESULT HandOut(const char* step, I** out, const Args&... args) {
  *out = nullptr;
  // The out pointer is already null at this point, so it stays null when the step fails or throws.
  HRESULT hr = Enter(step);
  if (FAILED(hr) || NullOut(step)) return hr;
  T* object = new T(args...);
  // This first reference belongs to the caller, who has to release it.
  object->AddRef();
  *out = object;
  return S_OK;
}

// A new entry before it is added (`listed` false), or a view of a listed one.
class App : public Fake<INetFwAuthorizedApplication> {
 public:
  App() : own_{L"", L"", true} {}
  explicit App(const std::wstring& listedPath) : own_{listedPath, L"", true}, listed_(true) {}

  // A view of a listed entry reads the current data from the store. If the entry has been removed
  // meanwhile, it falls back to its own copy.
  const Entry& Data() { return listed_ && Find(own_.path) ? *Find(own_.path) : own_; }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    HRESULT hr = Enter("put_Name");
    if (SUCCEEDED(hr)) own_.name = Text(name);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR path) override {
    HRESULT hr = Enter("put_ProcessImageFileName");
    if (SUCCEEDED(hr)) own_.path = Text(path);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    HRESULT hr = Enter("get_Enabled");
    if (SUCCEEDED(hr)) *enabled = Data().enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    HRESULT hr = Enter("put_Enabled");
    if (FAILED(hr)) return hr;
    // A view writes through to the store, while a new entry keeps the flag to itself until Add
    // copies it. A view whose entry is gone answers with file not found.
    Entry* target = listed_ ? Find(own_.path) : &own_;
    if (!target) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and any other value counts as true.
    target->enabled = enabled != VARIANT_FALSE;
    return S_OK;
  }

 private:
  Entry own_;
  bool listed_ = false;
};

class AppList : public Fake<INetFwAuthorizedApplications> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = static_cast<LONG>(store.apps.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override {
    HRESULT hr = Enter("Add");
    if (FAILED(hr)) return hr;
    // Only this file's own App objects can be read back, so a foreign implementation is rejected
    // just like an entry without a path.
    App* fake = dynamic_cast<App*>(app);
    if (!fake || fake->Data().path.empty()) return E_INVALIDARG;
    Entry entry = fake->Data();
    // A path that is already listed, in whatever case, is overwritten, so adding it twice leaves
    // one entry.
    if (Entry* existing = Find(entry.path))
      *existing = entry;
    else
      store.apps.push_back(entry);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Remove(BSTR path) override {
    HRESULT hr = Enter("Remove");
    if (FAILED(hr)) return hr;
    for (auto it = store.apps.begin(); it != store.apps.end(); ++it) {
      if (_wcsicmp(it->path.c_str(), Text(path).c_str()) == 0) {
        // Erasing invalidates the iterator, so the loop has to be left at once.
        store.apps.erase(it);
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Item(BSTR path, INetFwAuthorizedApplication** app) override {
    // An unlisted path is answered before HandOut is reached, so the call is logged by hand here
    // and the plan has no influence on it.
    if (!Find(Text(path))) {
      calls.push_back("Item");
      *app = nullptr;
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return HandOut<App>("Item", app, Text(path));
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

class Profile : public Fake<INetFwProfile> {
 public:
  HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override {
    *type = NET_FW_PROFILE_STANDARD;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  // The flag lives in the store, so it outlasts this profile object and is seen by the next one
  // handed out.
  HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) override {
    HRESULT hr = Enter("get_ExceptionsNotAllowed");
    if (SUCCEEDED(hr)) *notAllowed = store.exceptionsNotAllowed ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL notAllowed) override {
    HRESULT hr = Enter("put_ExceptionsNotAllowed");
    if (SUCCEEDED(hr)) store.exceptionsNotAllowed = notAllowed != VARIANT_FALSE;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override { return E_NOTIMPL; }
  // Each call makes a new list object, but all of them work on the same store.
  HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override {
    return HandOut<AppList>("get_AuthorizedApplications", apps);
  }
};

class Policy : public Fake<INetFwPolicy> {
 public:
  HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
    return HandOut<Profile>("get_CurrentProfile", profile);
  }
  HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile**) override { return E_NOTIMPL; }
};

class Manager : public Fake<INetFwMgr> {
 public:
  HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override {
    return HandOut<Policy>("get_LocalPolicy", policy);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                                          VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override {
    return E_NOTIMPL;
  }
};

// Static class objects: they outlive every registration, so their own count is not kept.
template <class T>
class Factory : public IClassFactory {
 public:
  explicit Factory(const char* step) : step_(step) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts are enough because nothing is ever deleted here; COM callers use these return
  // values only for diagnosis.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    calls.push_back(step_);
    if (outer) return CLASS_E_NOAGGREGATION;
    // Only Fault::Fail has an effect at this step; with the other faults the object is created as
    // usual.
    if (plan.step == step_ && plan.fault == Fault::Fail) return plan.failure;
    T* object = new T();
    // Holds the object during the query. On success the count goes 1, 2 and back to 1, which is
    // the caller's. If the interface is refused, Release brings it from 1 to 0 and deletes the
    // object.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  const char* step_;
};

// The text is the step name that goes into the call log and that a plan must use to make this
// creation fail.
Factory<Manager> g_managerClass("create NetFwMgr");
Factory<App> g_appClass("create NetFwAuthorizedApplication");

// Written out here rather than taken from the library, so that a wrong identifier there shows
// as a missing firewall.
const CLSID kManagerClass = {0x304ce942, 0x6e39, 0x40d8, {0x94, 0x3a, 0xb9, 0x13, 0xc4, 0x0c, 0x9c, 0xd4}};
const CLSID kAppClass = {0xec9846b3, 0x2762, 0x4a6b, {0xa2, 0x14, 0x6a, 0xcb, 0x60, 0x34, 0x62, 0xd2}};

}  // namespace

long References() { return g_references; }

// The reference count is left alone, because objects still held by someone will be released later
// and must be counted down then.
void Reset() {
  store = Store();
  plan = Plan();
  calls.clear();
}

// COM looks at class objects registered in the process before it turns to the registry, so these
// take the place of the installed classes. Multiple use lets one registration serve any number of
// creations.
Registration::Registration() {
  CoRegisterClassObject(kManagerClass, &g_managerClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &manager_cookie_);
  CoRegisterClassObject(kAppClass, &g_appClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &app_cookie_);
}

Registration::~Registration() {
  // A cookie of 0 means there is no registration to take back.
  if (app_cookie_) CoRevokeClassObject(app_cookie_);
  if (manager_cookie_) CoRevokeClassObject(manager_cookie_);
}

}  // namespace fakefw
