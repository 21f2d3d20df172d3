// The page shown by the system's web browser control, loaded from this module's resources.
#pragma once

#include <windows.h>

#include <string>

#include "ui/browser_site.h"
#include "ui/page_host.h"

struct IOleObject;
struct IWebBrowser2;
struct IHTMLDocument2;

namespace scorelink {

class BrowserPageHost : public PageHost, private BrowserSiteEvents {
 public:
  // `url` is the page's address; `loadBoundMs` how long the document may take before the host
  // reports the page as failed.
  BrowserPageHost(std::wstring url, unsigned loadBoundMs);
  ~BrowserPageHost() override;
  BrowserPageHost(const BrowserPageHost&) = delete;
  BrowserPageHost& operator=(const BrowserPageHost&) = delete;

  bool Create(HWND parent, PageEvents* events) override;
  void Destroy() override;
  std::string ReadValue(const char* name) override;

  bool DocumentLoaded() const { return document_ != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool Embed();
  void Fail();
  void OnDocumentComplete() override;
  void OnNavigateError() override;
  void OnDocumentClick() override;
  std::string ClickedElementId();

  std::wstring url_;
  unsigned loadBoundMs_;
  HWND container_ = nullptr;
  PageEvents* events_ = nullptr;
  BrowserSite* site_ = nullptr;
  IOleObject* object_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IHTMLDocument2* document_ = nullptr;
  DWORD adviseCookie_ = 0;
  bool failed_ = false;
};

// The res: address of an HTML resource of this module.
std::wstring ResourcePageUrl(unsigned resourceId);

}  // namespace scorelink
