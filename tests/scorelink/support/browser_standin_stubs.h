// The interfaces of the browser control and its document with every method answering
// E_NOTIMPL. The stand-in derives from these and overrides only what the page host uses, so a
// host that starts to rely on anything else meets the answer a missing feature gives.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <oleidl.h>

namespace browser_standin {
// IOleObject without IUnknown, which the derived class supplies.
class OleObjectStubs : public IOleObject {
 public:
  STDMETHODIMP SetClientSite(IOleClientSite*) override { return E_NOTIMPL; }
  STDMETHODIMP GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP Close(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, WINBOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return E_NOTIMPL; }
  STDMETHODIMP IsUpToDate() override { return E_NOTIMPL; }
  STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
};

// IConnectionPointContainer without IUnknown, which the derived class supplies.
class ConnectionPointContainerStubs : public IConnectionPointContainer {
 public:
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHODIMP FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
};

// IConnectionPoint without IUnknown, which the derived class supplies.
class ConnectionPointStubs : public IConnectionPoint {
 public:
  STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IUnknown*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};

// IWebBrowser2 without IUnknown, which the derived class supplies.
class WebBrowser2Stubs : public IWebBrowser2 {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GoBack() override { return E_NOTIMPL; }
  STDMETHODIMP GoForward() override { return E_NOTIMPL; }
  STDMETHODIMP GoHome() override { return E_NOTIMPL; }
  STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
  STDMETHODIMP Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Refresh() override { return E_NOTIMPL; }
  STDMETHODIMP Refresh2(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP get_Application(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Parent(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Container(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Document(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Type(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Left(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Top(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Width(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Busy(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP Quit() override { return E_NOTIMPL; }
  STDMETHODIMP ClientToWindow(int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_HWND(SHANDLE_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Path(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_ToolBar(int*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ToolBar(int) override { return E_NOTIMPL; }
  STDMETHODIMP get_MenuBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryStatusWB(OLECMDID, OLECMDF*) override { return E_NOTIMPL; }
  STDMETHODIMP ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ReadyState(READYSTATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Offline(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Silent(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_TheaterMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_AddressBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Resizable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// IHTMLDocument2 without IUnknown, which the derived class supplies.
class HtmlDocument2Stubs : public IHTMLDocument2 {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Script(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_all(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_body(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_activeElement(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_images(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_applets(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_links(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_forms(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_anchors(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_title(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_title(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_scripts(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_designMode(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_designMode(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_selection(IHTMLSelectionObject**) override { return E_NOTIMPL; }
  STDMETHODIMP get_readyState(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_frames(IHTMLFramesCollection2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_embeds(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_plugins(IHTMLElementCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_alinkColor(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_alinkColor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_bgColor(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_bgColor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_fgColor(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_fgColor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_linkColor(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_linkColor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_vlinkColor(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_vlinkColor(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_referrer(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_location(IHTMLLocation**) override { return E_NOTIMPL; }
  STDMETHODIMP get_lastModified(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_URL(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_URL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_domain(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_domain(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_cookie(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_cookie(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_expando(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_expando(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_charset(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_charset(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_defaultCharset(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_defaultCharset(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_mimeType(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_fileSize(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_fileCreatedDate(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_fileModifiedDate(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_fileUpdatedDate(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_security(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_protocol(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_nameProp(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP write(SAFEARRAY*) override { return E_NOTIMPL; }
  STDMETHODIMP writeln(SAFEARRAY*) override { return E_NOTIMPL; }
  STDMETHODIMP open(BSTR, VARIANT, VARIANT, VARIANT, IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP close() override { return E_NOTIMPL; }
  STDMETHODIMP clear() override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandSupported(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandEnabled(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandState(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandIndeterm(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandText(BSTR, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP execCommand(BSTR, VARIANT_BOOL, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP execCommandShowHelp(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP createElement(BSTR, IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP put_onhelp(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onhelp(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onclick(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondblclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondblclick(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeyup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeyup(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeydown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeydown(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeypress(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeypress(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseup(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousedown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousedown(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousemove(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousemove(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseout(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseout(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseover(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseover(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onreadystatechange(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onafterupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onafterupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowexit(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowexit(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowenter(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowenter(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondragstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondragstart(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onselectstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onselectstart(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP elementFromPoint(LONG, LONG, IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentWindow(IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_styleSheets(IHTMLStyleSheetsCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_onbeforeupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onbeforeupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onerrorupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onerrorupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP createStyleSheet(BSTR, LONG, IHTMLStyleSheet**) override { return E_NOTIMPL; }
};

// IHTMLElementCollection without IUnknown, which the derived class supplies.
class HtmlElementCollectionStubs : public IHTMLElementCollection {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP toString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_length(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_length(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get__newEnum(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP item(VARIANT, VARIANT, IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP tags(VARIANT, IDispatch**) override { return E_NOTIMPL; }
};

// IHTMLElement without IUnknown, which the derived class supplies.
class HtmlElementStubs : public IHTMLElement {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP setAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP getAttribute(BSTR, LONG, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP removeAttribute(BSTR, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_className(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_className(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_id(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_id(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_tagName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentElement(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_style(IHTMLStyle**) override { return E_NOTIMPL; }
  STDMETHODIMP put_onhelp(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onhelp(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onclick(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondblclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondblclick(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeydown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeydown(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeyup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeyup(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeypress(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeypress(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseout(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseout(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseover(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseover(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousemove(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousemove(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousedown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousedown(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseup(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_document(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP put_title(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_title(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_language(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_language(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onselectstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onselectstart(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP scrollIntoView(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP contains(IHTMLElement*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_sourceIndex(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_recordNumber(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_lang(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_lang(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetLeft(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetTop(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetWidth(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetHeight(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetParent(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP put_innerHTML(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_innerHTML(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_innerText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_innerText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_outerHTML(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_outerHTML(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_outerText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_outerText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP insertAdjacentHTML(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP insertAdjacentText(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentTextEdit(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_isTextEdit(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP click() override { return E_NOTIMPL; }
  STDMETHODIMP get_filters(IHTMLFiltersCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondragstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondragstart(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onbeforeupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onbeforeupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onafterupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onafterupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onerrorupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onerrorupdate(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowexit(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowexit(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowenter(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowenter(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondatasetchanged(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondatasetchanged(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondataavailable(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondatasetcomplete(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondatasetcomplete(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onfilterchange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onfilterchange(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_children(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_all(IDispatch**) override { return E_NOTIMPL; }
};

// IHTMLInputElement without IUnknown, which the derived class supplies.
class HtmlInputElementStubs : public IHTMLInputElement {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP put_type(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_type(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_value(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_value(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_name(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_status(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_status(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_disabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_disabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_form(IHTMLFormElement**) override { return E_NOTIMPL; }
  STDMETHODIMP put_size(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_size(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_maxLength(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_maxLength(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP select() override { return E_NOTIMPL; }
  STDMETHODIMP put_onchange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onchange(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onselect(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onselect(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_defaultValue(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_defaultValue(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_readOnly(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_readOnly(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP createTextRange(IHTMLTxtRange**) override { return E_NOTIMPL; }
  STDMETHODIMP put_indeterminate(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_indeterminate(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_defaultChecked(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_defaultChecked(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_checked(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_checked(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_border(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_border(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_vspace(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_vspace(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_hspace(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_hspace(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_alt(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_alt(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_src(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_src(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_lowsrc(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_lowsrc(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_vrml(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_vrml(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_dynsrc(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_dynsrc(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_readyState(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_complete(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_loop(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_loop(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_align(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_align(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onload(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onload(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onerror(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onerror(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onabort(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onabort(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_width(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_height(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_start(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_start(BSTR*) override { return E_NOTIMPL; }
};

// IHTMLWindow2 without IUnknown, which the derived class supplies.
class HtmlWindow2Stubs : public IHTMLWindow2 {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP item(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_length(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_frames(IHTMLFramesCollection2**) override { return E_NOTIMPL; }
  STDMETHODIMP put_defaultStatus(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_defaultStatus(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_status(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_status(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP setTimeout(BSTR, LONG, VARIANT*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP clearTimeout(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP alert(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP confirm(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP prompt(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Image(IHTMLImageElementFactory**) override { return E_NOTIMPL; }
  STDMETHODIMP get_location(IHTMLLocation**) override { return E_NOTIMPL; }
  STDMETHODIMP get_history(IOmHistory**) override { return E_NOTIMPL; }
  STDMETHODIMP close() override { return E_NOTIMPL; }
  STDMETHODIMP put_opener(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_opener(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_navigator(IOmNavigator**) override { return E_NOTIMPL; }
  STDMETHODIMP put_name(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_parent(IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP open(BSTR, BSTR, BSTR, VARIANT_BOOL, IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_self(IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_top(IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_window(IHTMLWindow2**) override { return E_NOTIMPL; }
  STDMETHODIMP navigate(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP put_onfocus(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onfocus(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onblur(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onblur(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onload(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onload(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onbeforeunload(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onbeforeunload(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onunload(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onunload(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onhelp(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onhelp(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onerror(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onerror(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onresize(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onresize(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_onscroll(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onscroll(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_document(IHTMLDocument2**) override { return E_NOTIMPL; }
  STDMETHODIMP get_event(IHTMLEventObj**) override { return E_NOTIMPL; }
  STDMETHODIMP get__newEnum(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP showModalDialog(BSTR, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP showHelp(BSTR, VARIANT, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_screen(IHTMLScreen**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Option(IHTMLOptionElementFactory**) override { return E_NOTIMPL; }
  STDMETHODIMP focus() override { return E_NOTIMPL; }
  STDMETHODIMP get_closed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP blur() override { return E_NOTIMPL; }
  STDMETHODIMP scroll(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_clientInformation(IOmNavigator**) override { return E_NOTIMPL; }
  STDMETHODIMP setInterval(BSTR, LONG, VARIANT*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP clearInterval(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_offscreenBuffering(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_offscreenBuffering(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP execScript(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP scrollBy(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP scrollTo(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP moveTo(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP moveBy(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP resizeTo(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP resizeBy(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_external(IDispatch**) override { return E_NOTIMPL; }
};

// IHTMLEventObj without IUnknown, which the derived class supplies.
class HtmlEventObjStubs : public IHTMLEventObj {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_srcElement(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_altKey(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ctrlKey(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_shiftKey(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_returnValue(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_returnValue(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP put_cancelBubble(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_cancelBubble(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_fromElement(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP get_toElement(IHTMLElement**) override { return E_NOTIMPL; }
  STDMETHODIMP put_keyCode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_keyCode(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_button(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_type(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_qualifier(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_reason(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_x(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_y(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_clientX(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_clientY(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetX(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetY(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_screenX(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_screenY(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_srcFilter(IDispatch**) override { return E_NOTIMPL; }
};

}  // namespace browser_standin
