#include "ui/browser_page_host.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>

#include "ui/module_handle.h"
#include "ui/text_codec.h"

namespace scorelink {
namespace {

const wchar_t kContainerClass[] = L"ScoreLinkBrowserPage";
constexpr UINT_PTR kLoadTimer = 1;
constexpr UINT kReportFailure = WM_APP + 1;

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

bool RegisterContainerClass(WNDPROC proc) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  wc.lpszClassName = kContainerClass;
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::wstring Take(BSTR text) {
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// The element's id, or that of the nearest ancestor that has one: a click on a picture inside a
// link is a click on the link as well.
std::wstring NearestId(IHTMLElement* element) {
  std::wstring id;
  if (element) element->AddRef();
  while (element && id.empty()) {
    BSTR text = nullptr;
    element->get_id(&text);
    id = Take(text);
    IHTMLElement* parent = nullptr;
    if (id.empty()) element->get_parentElement(&parent);
    element->Release();
    element = parent;
  }
  if (element) element->Release();
  return id;
}

IDispatch* FindByName(IHTMLDocument2* document, const char* name) {
  IHTMLElementCollection* all = nullptr;
  if (FAILED(document->get_all(&all)) || !all) return nullptr;
  int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
  VARIANT key, index;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(wide.c_str());
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 0;  // several elements of one name: the first
  IDispatch* item = nullptr;
  all->item(key, index, &item);
  VariantClear(&key);
  all->Release();
  return item;
}

}  // namespace

std::wstring ResourcePageUrl(unsigned resourceId) {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(ThisModule(), path, MAX_PATH);
  return L"res://" + std::wstring(path) + L"/23/" + std::to_wstring(resourceId);
}

BrowserPageHost::BrowserPageHost(std::wstring url, unsigned loadBoundMs)
    : url_(std::move(url)), loadBoundMs_(loadBoundMs) {}

BrowserPageHost::~BrowserPageHost() { Destroy(); }

bool BrowserPageHost::Create(HWND parent, PageEvents* events) {
  if (container_ || !RegisterContainerClass(WindowProc)) return false;
  RECT client;
  GetClientRect(parent, &client);
  container_ = CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                               client.right, client.bottom, parent, nullptr, ThisModule(), this);
  if (!container_) return false;
  events_ = events;
  // Navigation never blocks; a document that does not complete in time counts as a failure.
  // The bound starts before the navigation: the control may complete the document, or fail,
  // before Navigate2 returns, and the end of the bound must not come after that.
  SetTimer(container_, kLoadTimer, loadBoundMs_, nullptr);
  if (!Embed()) {
    Destroy();
    return false;
  }
  return true;
}

bool BrowserPageHost::Embed() {
  site_ = new BrowserSite(container_, this);
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object_))) ||
      !object_)
    return false;
  if (FAILED(object_->SetClientSite(site_))) return false;
  RECT area;
  GetClientRect(container_, &area);
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, container_, &area))) return false;
  if (FAILED(object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_))) || !browser_) return false;
  IConnectionPointContainer* points = nullptr;
  if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
      point->Advise(site_->BrowserEventSink(), &adviseCookie_);
      point->Release();
    }
    points->Release();
  }
  browser_->put_Left(0);
  browser_->put_Top(0);
  browser_->put_Width(area.right);
  browser_->put_Height(area.bottom);
  VARIANT url, empty;
  VariantInit(&url);
  VariantInit(&empty);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocString(url_.c_str());
  HRESULT navigated = browser_->Navigate2(&url, &empty, &empty, &empty, &empty);
  VariantClear(&url);
  return SUCCEEDED(navigated);
}

void BrowserPageHost::Destroy() {
  if (site_) site_->Detach();
  ReleaseAndClear(document_);
  if (browser_ && adviseCookie_) {
    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
      IConnectionPoint* point = nullptr;
      if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
        point->Unadvise(adviseCookie_);
        point->Release();
      }
      points->Release();
    }
  }
  adviseCookie_ = 0;
  ReleaseAndClear(browser_);
  if (object_) {
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
  }
  ReleaseAndClear(object_);
  ReleaseAndClear(site_);
  if (container_) {
    HWND container = container_;
    container_ = nullptr;
    SetWindowLongPtrW(container, GWLP_USERDATA, 0);
    DestroyWindow(container);
  }
  events_ = nullptr;
}

std::string BrowserPageHost::ReadValue(const char* name) {
  if (!document_ || !name) return std::string();
  IDispatch* item = FindByName(document_, name);
  if (!item) return std::string();
  std::wstring value;
  IHTMLInputElement* input = nullptr;
  if (SUCCEEDED(item->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input))) && input) {
    BSTR text = nullptr;
    input->get_value(&text);
    value = Take(text);
    input->Release();
  }
  item->Release();
  return WideToAnsi(value);
}

void BrowserPageHost::Fail() {
  if (failed_ || !container_) return;
  failed_ = true;
  KillTimer(container_, kLoadTimer);
  // The browser may report from inside one of our own calls into it: hand the news over later.
  PostMessageW(container_, kReportFailure, 0, 0);
}

void BrowserPageHost::OnDocumentComplete() {
  if (document_ || failed_ || !browser_) return;
  IDispatch* dispatch = nullptr;
  if (FAILED(browser_->get_Document(&dispatch)) || !dispatch) return;
  dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document_));
  dispatch->Release();
  if (!document_) return;
  VARIANT handler;
  VariantInit(&handler);
  handler.vt = VT_DISPATCH;
  handler.pdispVal = site_->ClickHandler();
  document_->put_onclick(handler);
  KillTimer(container_, kLoadTimer);
}

void BrowserPageHost::OnNavigateError() {
  if (!document_) Fail();
}

void BrowserPageHost::OnDocumentClick() {
  std::string id = ClickedElementId();
  if (!id.empty() && events_) events_->OnElementClick(id);
}

std::string BrowserPageHost::ClickedElementId() {
  IHTMLWindow2* window = nullptr;
  if (!document_ || FAILED(document_->get_parentWindow(&window)) || !window) return std::string();
  IHTMLEventObj* event = nullptr;
  window->get_event(&event);
  window->Release();
  if (!event) return std::string();
  IHTMLElement* source = nullptr;
  event->get_srcElement(&source);
  event->Release();
  std::wstring id = NearestId(source);
  if (source) source->Release();
  // Ids are compared exactly; an id that does not convert losslessly cannot match the map.
  return WideToAnsi(id);
}

LRESULT CALLBACK BrowserPageHost::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto self = reinterpret_cast<BrowserPageHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_TIMER && wparam == kLoadTimer) {
    self->Fail();
    return 0;
  }
  if (self && message == kReportFailure) {
    if (self->events_) self->events_->OnPageFailed();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace scorelink
