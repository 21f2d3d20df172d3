/*
 * Stands in, inside the test process, for the web browser control that a host creates through COM.
 * A Registration puts a class object in place for the control's class id; each browser made by it
 * asks its sinks about a navigation, reads the page from a module's resources, parses the body
 * into a tree of elements and fires the events a host waits for. Later steps and clicks travel as
 * function objects through a message-only window, so they run only while the thread that made the
 * Registration pumps messages. All objects share one locked World, which holds the test's plan and
 * the record of what the host did, wrong calls included. Create the Registration before the host
 * creates its browser, and destroy it on the same thread.
 */
#include "browser_standin.h"

#include <exdispid.h>

#include <cwctype>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "browser_standin_stubs.h"

namespace browser_standin {
namespace {

// Private message whose lParam carries a heap-allocated function. Whoever takes the message out of
// the queue owns that function: QueueProc runs and frees it, the Registration's destructor only
// frees it.
constexpr UINT kRunQueued = WM_APP + 77;
const wchar_t kQueueClass[] = L"BrowserStandinQueue";
// What the control reports for a res: address whose module or resource is not there.
constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0005);

class Counted;
class Browser;
class ConnectionPoint;
class Document;
struct Element;

// Everything the stand-in knows, behind one lock: the player's thread reads and types while
// the window's thread runs the host. The lock is never held while the host is called back
// through a sink or the click handler, which may show a modal message box.
struct World {
  Plan plan;
  Record record;
  // Null while no registration lasts; Post then drops its work instead of queueing it.
  HWND queue = nullptr;
  // Starts at 1 so that 0, which Advise writes first, can mean no connection. A new Registration
  // does not reset it, so cookies keep rising from one test to the next in the same process.
  DWORD nextCookie = 1;
  // Each Counted object enters itself here on construction. This is the list that owns them:
  // nothing is deleted before the Registration's destructor goes through it.
  std::vector<Counted*> objects;
  std::vector<ConnectionPoint*> points;
  std::vector<Browser*> browsers;
  Document* shown = nullptr;       // the latest document that completed
  Element* eventSource = nullptr;  // while a click is being handled
};

// Recursive because methods that hold it call others that take it again: Document::get_all, for
// one, records misuse, constructs a Collection and calls Hand, each of which locks.
std::recursive_mutex g_lock;
World g_world;
using Guard = std::lock_guard<std::recursive_mutex>;

// Records a broken rule instead of stopping the program, so the host runs on and the test reads
// the whole list from the snapshot afterwards.
void Misuse(const std::string& what) {
  Guard guard(g_lock);
  g_world.record.misuse.push_back(what);
}

// Runs `work` later on the window's thread, from its message loop.
void Post(std::function<void()> work) {
  // The handle is copied out so that the lock is free while posting. Work posted from one thread
  // runs in the order it was posted.
  HWND queue;
  {
    Guard guard(g_lock);
    queue = g_world.queue;
  }
  auto* item = new std::function<void()>(std::move(work));
  // A posted item belongs to the window procedure from here on. Without a queue, or when posting
  // fails, the item is freed here and its work never runs.
  if (!queue || !PostMessageW(queue, kRunQueued, 0, reinterpret_cast<LPARAM>(item))) delete item;
}

// Set while the stand-in itself hands out a reference: an object may go from none to one then.
int g_handing = 0;
struct Handing {
  Handing() { ++g_handing; }
  ~Handing() { --g_handing; }
};

// Hands `object` out through `out` with a reference of its own.
template <typename Interface>
HRESULT Hand(Interface* object, void** out) {
  // The lock covers both the mark and the AddRef, so no other thread can slip in an AddRef of its
  // own while the count may rise from zero. The pointer stored is the one for Interface, so
  // callers must cast to the very interface that was asked for; a bare `this` could point at
  // another base.
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  Handing handing;
  *out = object;
  object->AddRef();
  return S_OK;
}

// The result belongs to the caller, who frees it with SysFreeString or VariantClear. The length is
// passed along, so an empty string still gives a real BSTR.
BSTR Text(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Reference counting that counts only the host's references: the stand-in's own links are
// plain pointers, and no object is freed while the registration lasts, so a call after the last
// Release lands in a live object that records it.
class Counted {
 public:
  // The count starts at zero, not at one as is usual in COM: a new object has no host reference
  // until Hand gives the first. The kind must be a string that outlives the object, since only the
  // pointer is kept.
  explicit Counted(const char* kind) : kind_(kind) {
    Guard guard(g_lock);
    g_world.objects.push_back(this);
  }
  virtual ~Counted() = default;
  long References() const { return refs_; }

 protected:
  ULONG Add() {
    Guard guard(g_lock);
    if (refs_ == 0 && !g_handing) Misuse(std::string(kind_) + "::AddRef after its last Release");
    return static_cast<ULONG>(++refs_);
  }
  ULONG Drop() {
    bool last = false;
    ULONG left;
    {
      Guard guard(g_lock);
      // The count stays at zero here, so one Release too many adds one line of misuse and does not
      // upset later counts.
      if (refs_ <= 0) {
        Misuse(std::string(kind_) + "::Release after its last reference");
        return 0;
      }
      left = static_cast<ULONG>(--refs_);
      last = left == 0;
    }
    // Called after the lock is given back, because Browser's override releases the host's sinks
    // and site, and that runs host code.
    if (last) LastReleased();
    return left;
  }
  // False, recorded, when the host calls an object it holds no reference to.
  bool Alive(const char* method) {
    Guard guard(g_lock);
    // The second half lets CreateInstance query a browser that has no reference yet.
    if (refs_ > 0 || g_handing) return true;
    Misuse(std::string(kind_) + "::" + method + " called after its last Release");
    return false;
  }
  virtual void LastReleased() {}

 private:
  const char* kind_;
  long refs_ = 0;
};

// Several of these classes inherit AddRef and Release from more than one interface. One override
// of each serves all of them, so every interface of an object shares the single count in Counted.
#define STANDIN_REFCOUNT                                   \
  STDMETHODIMP_(ULONG) AddRef() override { return Add(); } \
  STDMETHODIMP_(ULONG) Release() override { return Drop(); }

// ---- The document

struct Element : public HtmlElementStubs, public HtmlInputElementStubs, public Counted {
  Element() : Counted("element") {}
  std::wstring tag, id, name, type, value, onclick, onload;
  // Plain links that count for nothing. An element cut off from the page stays valid, because its
  // memory belongs to the World's object list.
  Element* parent = nullptr;
  std::vector<Element*> children;

  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLElement)
      return Hand(static_cast<IHTMLElement*>(this), out);
    // Only a text field or the like answers as an input; a host that asks an img for this
    // interface gets E_NOINTERFACE, so it can tell the two apart.
    if (iid == IID_IHTMLInputElement && tag == L"input") return Hand(static_cast<IHTMLInputElement*>(this), out);
    return E_NOINTERFACE;
  }
  STDMETHODIMP get_id(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_id")) return E_UNEXPECTED;
    Guard guard(g_lock);
    *out = Text(id);
    return S_OK;
  }
  STDMETHODIMP get_parentElement(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_parentElement")) return E_UNEXPECTED;
    Guard guard(g_lock);
    if (parent) return Hand(static_cast<IHTMLElement*>(parent), reinterpret_cast<void**>(out));
    // The topmost element has no parent: the answer is S_OK with a null pointer, so a host that
    // climbs the tree must test the pointer and not only the result.
    return S_OK;
  }
  STDMETHODIMP get_value(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_value")) return E_UNEXPECTED;
    Guard guard(g_lock);
    *out = Text(value);
    return S_OK;
  }
};

template <typename Visit>
void Walk(Element* element, Visit& visit) {
  if (!element) return;
  // The parent is visited before its children, which gives document order; Find's index counts in
  // that order.
  visit(element);
  for (Element* child : element->children) Walk(child, visit);
}

// An element of the panels that the page's script writes into "layer1"; depth is the nesting.
struct Node {
  // Depth 0 hangs directly under "layer1". A node belongs to the nearest earlier node that is one
  // level less deep, so the order of the rows in a panel matters as much as the numbers.
  int depth;
  const wchar_t* tag;
  const wchar_t* id = nullptr;
  const wchar_t* name = nullptr;
  const wchar_t* onclick = nullptr;
};

// The page's three panels as its script builds them: the picture, the login form and the
// registration form, each form with its submit and its reset picture.
const std::vector<Node> kPanels[] = {
    {{0, L"table"}, {1, L"tr"}, {2, L"td"}, {3, L"img"}},
    {{0, L"table"},
     {1, L"tr"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"UserName"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"UserPwd"},
     {1, L"tr"},
     {2, L"td"},
     {3, L"table"},
     {4, L"tr"},
     {5, L"td"},
     {6, L"img", L"ButtonLogin"},
     {5, L"td"},
     {5, L"td"},
     {6, L"img", L"ButtonReset", nullptr, L"ShowDiv(1)"}},
    {{0, L"table"},
     {1, L"tr"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"RegName"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"RegPwd"},
     {1, L"tr"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"RegEmail"},
     {2, L"td"},
     {2, L"td"},
     {3, L"input", nullptr, L"CRegPwd"},
     {1, L"tr"},
     {2, L"td"},
     {3, L"table"},
     {4, L"tr"},
     {5, L"td"},
     {6, L"img", L"ButtonReg"},
     {5, L"td"},
     {5, L"td"},
     {6, L"img", L"ButtonReset", nullptr, L"ShowDiv(2)"}},
};

class Window;

class Document : public HtmlDocument2Stubs, public Counted {
 public:
  // Keeps the page's text only. There is no tree until Complete runs, and until then Find finds
  // nothing, because it starts from a null body.
  explicit Document(std::wstring page) : Counted("document"), page_(std::move(page)) {}

  // The markup of the body, parsed; then the page's onload script.
  void Complete();
  void ShowPanel(int panel);
  bool Completed() const { return body_ != nullptr; }
  Element* Find(const std::wstring& idOrName, int index = 0);
  Element* Body() { return body_; }
  // Releases the host's handler, and so may run host code; Deactivate calls it without the lock.
  // The variant is left empty, and a later ClickHandler returns null.
  void DropClickHandler() {
    VariantClear(&onclick_);
    VariantInit(&onclick_);
  }
  IDispatch* ClickHandler() {
    Guard guard(g_lock);
    // Any other kind of value, such as the empty variant a host sets to remove its handler, counts
    // as no handler. The added reference keeps the handler alive even if it replaces itself while
    // it runs; the caller must release it.
    IDispatch* handler = onclick_.vt == VT_DISPATCH ? onclick_.pdispVal : nullptr;
    if (handler) handler->AddRef();
    return handler;
  }

  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLDocument || iid == IID_IHTMLDocument2)
      return Hand(static_cast<IHTMLDocument2*>(this), out);
    return E_NOINTERFACE;
  }
  STDMETHODIMP get_all(IHTMLElementCollection** out) override;
  STDMETHODIMP put_onclick(VARIANT handler) override {
    if (!Alive("put_onclick")) return E_UNEXPECTED;
    Guard guard(g_lock);
    // The previous handler's reference is given up first, then the copy takes one of its own, so
    // the host may clear its variant after the call.
    VariantClear(&onclick_);
    return VariantCopy(&onclick_, &handler);
  }
  STDMETHODIMP get_parentWindow(IHTMLWindow2** out) override;

 private:
  // Whether the page names this id (as a quoted string: an attribute or a script's argument)
  // or this input name: a panel element that the page no longer names is not made.
  bool PageNames(const Node& node) const {
    // The quotes make the match a whole word: an id ButtonReg is not found in a page that only has
    // "ButtonReg2". The text searched is the whole page, scripts included, and not only the body's
    // tags.
    if (node.id && page_.find(L"\"" + std::wstring(node.id) + L"\"") == std::wstring::npos) return false;
    if (node.name && page_.find(L"name=\"" + std::wstring(node.name) + L"\"") == std::wstring::npos) return false;
    return true;
  }
  Element* Parse();

  std::wstring page_;
  Element* body_ = nullptr;
  Element* layer_ = nullptr;
  VARIANT onclick_ = {};
  Window* window_ = nullptr;
};

// Holds no elements of its own. Each item call searches the tree as it is at that moment, so a
// collection fetched before a panel change also finds the elements of the new panel.
class Collection : public HtmlElementCollectionStubs, public Counted {
 public:
  explicit Collection(Document* document) : Counted("element collection"), document_(document) {}
  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLElementCollection)
      return Hand(static_cast<IHTMLElementCollection*>(this), out);
    return E_NOINTERFACE;
  }
  // By id or name, the index-th of that name (the first without an index); none: no element
  // and S_OK, as the control answers.
  STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("item")) return E_UNEXPECTED;
    if (name.vt != VT_BSTR) return E_INVALIDARG;
    // An index of another type counts as 0, the first match.
    int nth = index.vt == VT_I4 ? index.lVal : 0;
    Guard guard(g_lock);
    Element* found = document_->Find(std::wstring(name.bstrVal ? name.bstrVal : L""), nth);
    if (found) return Hand(static_cast<IHTMLElement*>(found), reinterpret_cast<void**>(out));
    return S_OK;
  }

 private:
  Document* document_;
};

class EventObject : public HtmlEventObjStubs, public Counted {
 public:
  explicit EventObject(Element* source) : Counted("event"), source_(source) {}
  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLEventObj)
      return Hand(static_cast<IHTMLEventObj*>(this), out);
    return E_NOINTERFACE;
  }
  STDMETHODIMP get_srcElement(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_srcElement")) return E_UNEXPECTED;
    Guard guard(g_lock);
    if (source_) return Hand(static_cast<IHTMLElement*>(source_), reinterpret_cast<void**>(out));
    return S_OK;
  }

 private:
  Element* source_;
};

class Window : public HtmlWindow2Stubs, public Counted {
 public:
  Window() : Counted("window") {}
  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLFramesCollection2 || iid == IID_IHTMLWindow2)
      return Hand(static_cast<IHTMLWindow2*>(this), out);
    return E_NOINTERFACE;
  }
  // The event being handled; none outside a handler.
  STDMETHODIMP get_event(IHTMLEventObj** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_event")) return E_UNEXPECTED;
    Guard guard(g_lock);
    if (!g_world.eventSource) return S_OK;
    // Every call makes a new event object for the same element. It keeps that element even after
    // the click is over.
    auto* event = new EventObject(g_world.eventSource);
    return Hand(static_cast<IHTMLEventObj*>(event), reinterpret_cast<void**>(out));
  }
};

STDMETHODIMP Document::get_all(IHTMLElementCollection** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!Alive("get_all")) return E_UNEXPECTED;
  Guard guard(g_lock);
  // A loading document has only part of its elements: reading the page now reads wrong values.
  if (!Completed()) Misuse("the document's elements were read before it completed");
  auto* all = new Collection(this);
  return Hand(static_cast<IHTMLElementCollection*>(all), reinterpret_cast<void**>(out));
}

STDMETHODIMP Document::get_parentWindow(IHTMLWindow2** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!Alive("get_parentWindow")) return E_UNEXPECTED;
  Guard guard(g_lock);
  // Made once and then kept, so each request gets the same window object.
  if (!window_) window_ = new Window();
  return Hand(static_cast<IHTMLWindow2*>(window_), reinterpret_cast<void**>(out));
}

Element* Document::Find(const std::wstring& idOrName, int index) {
  Element* found = nullptr;
  auto visit = [&](Element* e) {
    // The index goes down only on a match, because the tests before it stop the evaluation
    // otherwise. With index 1 the first match leaves 0 and is passed over, and the second is
    // taken. A negative index never reaches 0 and finds nothing.
    if (!found && (e->id == idOrName || e->name == idOrName) && index-- == 0) found = e;
  };
  Walk(body_, visit);
  return found;
}

// The body's markup as a tree: tags, their id, name, type and onclick, and their nesting; the
// text between tags does not matter to the host.
Element* Document::Parse() {
  // Starting at the body keeps the head out of the tree; a '<' in a script there would otherwise
  // be read as a tag.
  size_t at = page_.find(L"<body");
  if (at == std::wstring::npos) return nullptr;
  Element* root = nullptr;
  // The elements whose closing tag has not come yet, outermost first; the last one is the parent
  // of the next element.
  std::vector<Element*> open;
  auto lower = [](std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  };
  auto isNameChar = [](wchar_t c) { return std::iswalnum(c) || c == L'-' || c == L'_'; };
  while ((at = page_.find(L'<', at)) != std::wstring::npos) {
    size_t end = page_.find(L'>', at);
    if (end == std::wstring::npos) break;
    std::wstring tag = page_.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == L'!') continue;
    if (tag[0] == L'/') {
      std::wstring name = lower(tag.substr(1));
      if (name == L"body") break;
      // Closes everything down to the matching tag. With table, tr and td open, a closing tr takes
      // off td and tr and leaves table, so a td that was never closed does no harm.
      while (!open.empty()) {
        bool match = open.back()->tag == name;
        open.pop_back();
        if (match) break;
      }
      continue;
    }
    auto* element = new Element();
    size_t i = 0;
    while (i < tag.size() && isNameChar(tag[i])) ++i;
    element->tag = lower(tag.substr(0, i));
    while (i < tag.size()) {
      while (i < tag.size() && (std::iswspace(tag[i]) || tag[i] == L'/')) ++i;
      size_t nameStart = i;
      while (i < tag.size() && isNameChar(tag[i])) ++i;
      std::wstring attribute = lower(tag.substr(nameStart, i - nameStart));
      // A character that can't start a name, such as a stray quote, is stepped over. Without the
      // step the position would stay put and the loop would not end.
      if (attribute.empty()) {
        ++i;
        continue;
      }
      std::wstring value;
      if (i < tag.size() && tag[i] == L'=') {
        ++i;
        // Moves past the opening quote and remembers which kind it was, so the value runs to the
        // same kind: onclick="ShowDiv(1)" gives ShowDiv(1). Without a quote, zero is kept and the
        // value ends at white space.
        wchar_t quote = i < tag.size() && (tag[i] == L'"' || tag[i] == L'\'') ? tag[i++] : 0;
        size_t valueStart = i;
        while (i < tag.size() && (quote ? tag[i] != quote : !std::iswspace(tag[i]))) ++i;
        value = tag.substr(valueStart, i - valueStart);
        if (quote && i < tag.size()) ++i;
      }
      if (attribute == L"id") element->id = value;
      if (attribute == L"name") element->name = value;
      if (attribute == L"type") element->type = value;
      if (attribute == L"onclick") element->onclick = value;
      if (attribute == L"onload") element->onload = value;
    }
    // Only the first element without an open parent becomes the root, and that is the body, since
    // the search began there.
    if (!open.empty()) {
      element->parent = open.back();
      open.back()->children.push_back(element);
    } else if (!root) {
      root = element;
    }
    // These tags have no closing tag. If they were left open, whatever follows an input or img
    // would become its child, and the parents that a host climbs through would be wrong.
    static const wchar_t* const kVoid[] = {L"img", L"input", L"br", L"hr", L"meta", L"link"};
    bool isVoid = tag.back() == L'/';
    for (const wchar_t* name : kVoid) isVoid = isVoid || element->tag == name;
    if (!isVoid) open.push_back(element);
  }
  return root;
}

// ShowDiv(panel): the whole content of "layer1" is replaced, the elements left behind are
// detached from the page.
void Document::ShowPanel(int panel) {
  Guard guard(g_lock);
  // Without a "layer1" in the page, or with a number outside the table, nothing changes and the
  // show is not counted.
  if (!layer_ || panel < 0 || panel >= static_cast<int>(sizeof(kPanels) / sizeof(kPanels[0]))) return;
  // The top elements lose their parent, so a host still holding an element of the old panel climbs
  // to a null parent and not into the new page. Their own children stay attached to them.
  for (Element* child : layer_->children) child->parent = nullptr;
  layer_->children.clear();
  std::vector<Element*> levels = {layer_};
  for (const Node& node : kPanels[panel]) {
    // Afterwards the last entry is the node's parent. For the login form's second td at depth 2,
    // the list is layer, table, tr, first td; it is cut to three entries, which leaves tr at the
    // end.
    levels.resize(static_cast<size_t>(node.depth) + 1);
    if (!levels.back() || !PageNames(node)) {
      levels.push_back(nullptr);  // nor is anything inside it
      continue;
    }
    auto* element = new Element();
    element->tag = node.tag;
    if (node.id) element->id = node.id;
    if (node.name) element->name = node.name;
    if (node.onclick) element->onclick = node.onclick;
    element->parent = levels.back();
    element->parent->children.push_back(element);
    levels.push_back(element);
  }
  g_world.record.panel = panel;
  ++g_world.record.panelShows;
}

void RunScript(Document* document, const std::wstring& script);

void Document::Complete() {
  Element* body = nullptr;
  {
    Guard guard(g_lock);
    // Completes once only. A second run would throw away the tree together with what was typed
    // into it.
    if (body_) return;
    body = body_ = Parse();
    if (!body_) {
      // A page without a body still gets an empty one, because Completed is judged by this
      // pointer. It has no "layer1", so no panel can be shown in it.
      body_ = new Element();
      body_->tag = L"body";
    }
    layer_ = Find(L"layer1");
  }
  // Runs last because ShowDiv needs the layer found just above. An onload of ShowDiv(0) puts the
  // first panel into it.
  if (body) RunScript(this, body->onload);
}

// The page's script, for the handlers that its elements name.
void RunScript(Document* document, const std::wstring& script) {
  // The first eight characters are the call's name and bracket, and the number is read from what
  // follows: ShowDiv(1) leaves "1)", which reads as 1. A script that is neither of the two known
  // calls does nothing.
  if (script.compare(0, 8, L"ShowDiv(") == 0) {
    document->ShowPanel(_wtoi(script.c_str() + 8));
  } else if (script == L"OpenAccountPage()") {
    Guard guard(g_lock);
    ++g_world.record.accountPagesOpened;
  }
}

// ---- The control

class ConnectionPoint : public ConnectionPointStubs, public Counted {
 public:
  ConnectionPoint() : Counted("connection point") {
    Guard guard(g_lock);
    g_world.points.push_back(this);
  }
  // Each entry owns the reference that Advise took. The pointer turns null when the browser gives
  // up its sinks, while the cookie stays in the list.
  std::vector<std::pair<DWORD, IDispatch*>> sinks;

  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) return Hand(static_cast<IConnectionPoint*>(this), out);
    return E_NOINTERFACE;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!Alive("Advise")) return E_UNEXPECTED;
    if (!sink) return E_POINTER;
    IDispatch* dispatch = nullptr;
    // The sink must answer for the browser's event interface itself. The reference this query
    // returns is the one kept, and Unadvise or the browser's last Release gives it back.
    if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&dispatch))) || !dispatch)
      return CONNECT_E_CANNOTCONNECT;
    Guard guard(g_lock);
    *cookie = g_world.nextCookie++;
    sinks.emplace_back(*cookie, dispatch);
    g_world.record.cookiesGiven.push_back(*cookie);
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    if (!Alive("Unadvise")) return E_UNEXPECTED;
    IDispatch* sink = nullptr;
    {
      Guard guard(g_lock);
      for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->first != cookie) continue;
        sink = it->second;
        sinks.erase(it);
        // Recorded even if the browser has already let the sink go. Such a late call gets the
        // no-connection answer below, yet the cookie still shows up as taken back.
        g_world.record.cookiesTakenBack.push_back(cookie);
        break;
      }
    }
    if (!sink) return CONNECT_E_NOCONNECTION;
    // Outside the lock, because the host's Release may destroy the sink and run its code.
    sink->Release();
    return S_OK;
  }
};

// The control itself. Each navigation gets a number, and every later step checks through Current
// that its number is still the newest and the browser is open and referenced; steps that arrive
// too late do nothing. Queued steps may use the plain `this`, because browsers are deleted only
// after the queue has been emptied.
class Browser : public OleObjectStubs, public WebBrowser2Stubs, public ConnectionPointContainerStubs, public Counted {
 public:
  Browser() : Counted("browser") {
    point_ = new ConnectionPoint();
    Guard guard(g_lock);
    g_world.browsers.push_back(this);
    ++g_world.record.created;
  }

  bool HoldsSite() const { return site_ != nullptr; }

  // The document of the navigation `number` completes, if that navigation is still current.
  void CompleteDocument(int number) {
    Document* document;
    {
      Guard guard(g_lock);
      // Also makes a second completion harmless, for instance when the test completes a held page
      // twice: no script runs again and no event is fired.
      if (!Current(number) || !document_ || document_->Completed()) return;
      document = document_;
    }
    document->Complete();
    {
      Guard guard(g_lock);
      // Set before the event is fired, so that the page can already be typed into and clicked when
      // the host's handler for DocumentComplete runs.
      g_world.shown = document;
      g_world.record.documentComplete = true;
    }
    FireWithAddress(DISPID_DOCUMENTCOMPLETE, "DocumentComplete", number);
  }
  int HeldNavigation() {
    Guard guard(g_lock);
    return held_;
  }

  STANDIN_REFCOUNT
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("QueryInterface")) return E_UNEXPECTED;
    if (iid == IID_IUnknown || iid == IID_IOleObject) return Hand(static_cast<IOleObject*>(this), out);
    if (iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp || iid == IID_IWebBrowser2)
      return Hand(static_cast<IWebBrowser2*>(this), out);
    if (iid == IID_IConnectionPointContainer) return Hand(static_cast<IConnectionPointContainer*>(this), out);
    return E_NOINTERFACE;
  }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    if (!Alive("SetClientSite")) return E_UNEXPECTED;
    // The new site is referenced before the old one is released, so setting the same site again
    // can't bring its count to zero in between.
    if (site) site->AddRef();
    IOleClientSite* old;
    {
      Guard guard(g_lock);
      old = site_;
      site_ = site;
    }
    if (old) old->Release();
    return S_OK;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND parent, LPCRECT position) override {
    if (!Alive("DoVerb")) return E_UNEXPECTED;
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE) return E_NOTIMPL;
    // The site given with the verb comes before the one set earlier. One of them must also be an
    // in-place site, or there is nowhere to put the view.
    IOleClientSite* site = active ? active : site_;
    IOleInPlaceSite* inPlace = nullptr;
    if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace)
      return E_FAIL;
    HWND siteWindow = nullptr;
    RECT pos = {}, clip = {};
    OLEINPLACEFRAMEINFO info = {};
    info.cb = sizeof(info);
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    HRESULT result = inPlace->CanInPlaceActivate();
    if (result == S_OK) result = inPlace->GetWindow(&siteWindow);
    if (SUCCEEDED(result)) result = inPlace->GetWindowContext(&frame, &document, &pos, &clip, &info);
    // The frame and the document window are not used here, but the host handed out references to
    // them, which have to be given back.
    if (frame) frame->Release();
    if (document) document->Release();
    if (SUCCEEDED(result)) result = inPlace->OnInPlaceActivate();
    inPlace->Release();
    if (result != S_OK) return E_FAIL;
    // The position in the call wins; the rectangle from the window context is used only without
    // one.
    RECT area = position ? *position : pos;
    HWND view = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                area.bottom - area.top, siteWindow ? siteWindow : parent, nullptr, nullptr, nullptr);
    Guard guard(g_lock);
    view_ = view;
    g_world.record.view = view;
    g_world.record.viewRect = area;
    return view ? S_OK : E_FAIL;
  }
  STDMETHODIMP Close(DWORD) override {
    if (!Alive("Close")) return E_UNEXPECTED;
    Deactivate();
    return S_OK;
  }

  // IWebBrowser2
  STDMETHODIMP put_Left(LONG value) override { return Place(&RECT::left, value, "put_Left"); }
  STDMETHODIMP put_Top(LONG value) override { return Place(&RECT::top, value, "put_Top"); }
  STDMETHODIMP put_Width(LONG value) override { return Place(&RECT::right, value, "put_Width"); }
  STDMETHODIMP put_Height(LONG value) override { return Place(&RECT::bottom, value, "put_Height"); }
  STDMETHODIMP get_Document(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("get_Document")) return E_UNEXPECTED;
    Guard guard(g_lock);
    // Until a first page arrives the answer is S_OK with no document. After that the document may
    // still be loading, and get_all records a host that reads it too early.
    if (!document_) return S_OK;
    return Hand(static_cast<IDispatch*>(static_cast<IHTMLDocument2*>(document_)), reinterpret_cast<void**>(out));
  }
  STDMETHODIMP Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    if (!Alive("Navigate2")) return E_UNEXPECTED;
    if (!url || url->vt != VT_BSTR || !url->bstrVal) return E_INVALIDARG;
    std::wstring address(url->bstrVal, SysStringLen(url->bstrVal));
    int number;
    Load load;
    {
      Guard guard(g_lock);
      g_world.record.navigations.push_back(address);
      address_ = address;
      // Taking a number ends whatever is still under way: if navigation 1 is queued when number 2
      // is given out, the queued work for 1 finds itself out of date and does nothing. It also
      // holds when the sink then cancels number 2.
      number = ++navigation_;
      load = g_world.plan.load;
    }
    // The control asks its sinks from inside the call; a sink may cancel.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    FireBeforeNavigate(number, &cancel);
    if (cancel != VARIANT_FALSE) return S_OK;
    std::wstring page;
    // A page that can't be read turns any plan into an error, so a wrong address in the host shows
    // up as NavigateError.
    if (!LoadPage(address, &page)) load = Load::Error;
    // The rest comes from the message loop, as the control's download reports back, unless the
    // plan has it all happen before the call returns.
    if (load == Load::Error) {
      Post([this, number] { FireNavigateError(number); });
      return S_OK;
    }
    // Carries the page's text along by value, since it may run long after this call has returned.
    auto arrive = [this, number, page, load] {
      {
        Guard guard(g_lock);
        if (!Current(number)) return;
        document_ = new Document(page);
      }
      FireWithAddress(DISPID_NAVIGATECOMPLETE2, "NavigateComplete2", number);
      if (load != Load::Hold) {
        // The sink may have closed the browser or navigated again during NavigateComplete2;
        // CompleteDocument checks the number once more for that reason.
        CompleteDocument(number);
      } else {
        Guard guard(g_lock);
        held_ = number;
      }
    };
    if (load == Load::CompleteInCall) {
      arrive();
    } else {
      Post(arrive);
    }
    return S_OK;
  }

  // IConnectionPointContainer
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Alive("FindConnectionPoint")) return E_UNEXPECTED;
    if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    return Hand(static_cast<IConnectionPoint*>(point_), reinterpret_cast<void**>(out));
  }

 private:
  // Closed or released: the navigation stops and the document goes with the window.
  void Deactivate() {
    HWND view;
    IOleClientSite* site;
    {
      Guard guard(g_lock);
      // Close and the last Release both lead here; the flag lets only the first do the work, so
      // the host hears of the deactivation once.
      if (closed_) return;
      closed_ = true;
      view = view_;
      view_ = nullptr;
      g_world.record.view = nullptr;
      site = site_;
      // A reference for the time of this call: the host may take its site back while it is being
      // told of the deactivation.
      if (site) site->AddRef();
    }
    IOleInPlaceSite* inPlace = nullptr;
    // A browser that was never activated has no view, and its site is not told of an end that had
    // no beginning.
    if (view && site && SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->OnInPlaceDeactivate();
      inPlace->Release();
    }
    if (site) site->Release();
    if (view) DestroyWindow(view);
    Document* document;
    {
      Guard guard(g_lock);
      document = document_;
      if (g_world.shown == document) g_world.shown = nullptr;
    }
    if (document) document->DropClickHandler();
  }
  // The last reference went: what the control holds goes, except the record of the cookies.
  void LastReleased() override {
    Deactivate();
    SetClientSiteInternal();
    std::vector<std::pair<DWORD, IDispatch*>> sinks;
    {
      Guard guard(g_lock);
      for (auto& sink : point_->sinks) sinks.emplace_back(0, sink.second);
      // The entries stay with their cookies and an empty sink, so an Unadvise that comes later is
      // still recorded. Snapshot doesn't count them as advised.
      for (auto& sink : point_->sinks) sink.second = nullptr;
    }
    for (auto& sink : sinks)
      if (sink.second) sink.second->Release();
  }
  void SetClientSiteInternal() {
    IOleClientSite* old;
    {
      Guard guard(g_lock);
      old = site_;
      site_ = nullptr;
    }
    if (old) old->Release();
  }

  bool Current(int number) const { return !closed_ && References() > 0 && number == navigation_; }

  HRESULT Place(LONG RECT::*side, LONG value, const char* method) {
    if (!Alive(method)) return E_UNEXPECTED;
    Guard guard(g_lock);
    RECT& area = g_world.record.viewRect;
    // The record keeps edges, while the host gives sizes. With left at 10, put_Width(200) stores a
    // right edge of 210.
    if (side == &RECT::right) value += area.left;
    if (side == &RECT::bottom) value += area.top;
    area.*side = value;
    if (view_) MoveWindow(view_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    return S_OK;
  }

  // The page that a res: address names, "res://<module>/<type>/<name>", decoded from the
  // page's code page.
  static bool LoadPage(const std::wstring& address, std::wstring* page) {
    const std::wstring scheme = L"res://";
    if (address.compare(0, scheme.size(), scheme) != 0) return false;
    size_t nameAt = address.rfind(L'/');
    size_t typeAt = nameAt == std::wstring::npos ? nameAt : address.rfind(L'/', nameAt - 1);
    if (typeAt == std::wstring::npos || typeAt < scheme.size()) return false;
    std::wstring module = address.substr(scheme.size(), typeAt - scheme.size());
    std::wstring type = address.substr(typeAt + 1, nameAt - typeAt - 1);
    std::wstring name = address.substr(nameAt + 1);
    auto resource = [](const std::wstring& text) {
      // Windows takes a resource name of the form "#5" as the number 5. Both "5" and "#5" become
      // "#5", and a text with any other character stays as it is.
      const wchar_t* digits = text.c_str() + (text[0] == L'#' ? 1 : 0);
      return text.find_first_not_of(L"#0123456789") == std::wstring::npos ? std::wstring(L"#") + digits : text;
    };
    if (type.empty() || name.empty()) return false;
    // Loaded as data, so none of the module's code runs; only its resources can be reached.
    HMODULE library = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!library) return false;
    bool found = false;
    if (HRSRC info = FindResourceW(library, resource(name).c_str(), resource(type).c_str())) {
      HGLOBAL data = LoadResource(library, info);
      auto* bytes = static_cast<const char*>(LockResource(data));
      int size = static_cast<int>(SizeofResource(library, info));
      if (bytes && size > 0) {
        // The first call only measures, the second fills the string. The size is given explicitly,
        // so no closing zero is added to the text.
        int length = MultiByteToWideChar(936, 0, bytes, size, nullptr, 0);
        page->assign(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(936, 0, bytes, size, &(*page)[0], length);
        found = true;
      }
    }
    FreeLibrary(library);
    return found;
  }

  // Calls every advised sink, without the lock: a sink may call back or show a window.
  void Fire(int number, DISPID id, const char* name, DISPPARAMS* params) {
    std::vector<IDispatch*> sinks;
    {
      Guard guard(g_lock);
      // Checked here as well, so an event for a navigation that has been overtaken is neither
      // recorded nor sent.
      if (!Current(number)) return;
      g_world.record.events.push_back(name);
      for (auto& sink : point_->sinks) {
        if (!sink.second) continue;
        // The round works on a copy with references of its own. A sink may therefore unadvise
        // itself or others during the call without breaking the loop, and one that is advised
        // meanwhile waits for the next event.
        sink.second->AddRef();
        sinks.push_back(sink.second);
      }
    }
    for (IDispatch* sink : sinks) {
      sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
      sink->Release();
    }
  }
  // Arguments are passed last first: the browser, then its address.
  void FireWithAddress(DISPID id, const char* name, int number) {
    VARIANT address, args[2];
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = Text(address_);
    args[0].vt = VT_VARIANT | VT_BYREF;
    args[0].pvarVal = &address;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = static_cast<IWebBrowser2*>(this);
    DISPPARAMS params = {args, nullptr, 2, 0};
    Fire(number, id, name, &params);
    // Only the address owns memory. The browser was put in without a reference of its own, so
    // clearing args[1] would take one from the host.
    VariantClear(&address);
  }
  void FireBeforeNavigate(int number, VARIANT_BOOL* cancel) {
    VARIANT address, empty, args[7];
    VariantInit(&address);
    VariantInit(&empty);
    address.vt = VT_BSTR;
    address.bstrVal = Text(address_);
    args[0].vt = VT_BOOL | VT_BYREF;
    // The sink answers by writing through this pointer, straight into Navigate2's variable. If no
    // sink is called, it keeps the value the caller gave it.
    args[0].pboolVal = cancel;
    // Slots 1 to 4 all point to the same empty variant, and slot 5 to the address. Counted from
    // the front, as the host sees them, the address is the second argument after the browser.
    for (int i = 1; i <= 5; ++i) {
      args[i].vt = VT_VARIANT | VT_BYREF;
      args[i].pvarVal = i == 5 ? &address : &empty;
    }
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = static_cast<IWebBrowser2*>(this);
    DISPPARAMS params = {args, nullptr, 7, 0};
    Fire(number, DISPID_BEFORENAVIGATE2, "BeforeNavigate2", &params);
    VariantClear(&address);
  }
  void FireNavigateError(int number) {
    VARIANT address, frame, status, args[5];
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VariantInit(&address);
    VariantInit(&frame);
    VariantInit(&status);
    address.vt = VT_BSTR;
    address.bstrVal = Text(address_);
    status.vt = VT_I4;
    status.lVal = kResourceNotFound;
    args[0].vt = VT_BOOL | VT_BYREF;
    // A sink may write here as the event allows, but nothing reads it afterwards: no error page
    // follows in either case.
    args[0].pboolVal = &cancel;
    args[1].vt = VT_VARIANT | VT_BYREF;
    args[1].pvarVal = &status;
    args[2].vt = VT_VARIANT | VT_BYREF;
    args[2].pvarVal = &frame;
    args[3].vt = VT_VARIANT | VT_BYREF;
    args[3].pvarVal = &address;
    args[4].vt = VT_DISPATCH;
    args[4].pdispVal = static_cast<IWebBrowser2*>(this);
    DISPPARAMS params = {args, nullptr, 5, 0};
    Fire(number, DISPID_NAVIGATEERROR, "NavigateError", &params);
    VariantClear(&address);
  }

  ConnectionPoint* point_;
  IOleClientSite* site_ = nullptr;
  Document* document_ = nullptr;
  HWND view_ = nullptr;
  std::wstring address_;
  int navigation_ = 0;
  int held_ = 0;
  bool closed_ = false;
};

void CompleteHeld() {
  std::vector<Browser*> browsers;
  {
    Guard guard(g_lock);
    // Works on a copy, because completing a page fires events, and a host that creates another
    // browser in one of them would change the list.
    browsers = g_world.browsers;
  }
  for (Browser* browser : browsers)
    if (int held = browser->HeldNavigation()) browser->CompleteDocument(held);
}

// A click on `target`: the page's own handlers along the way up first, then the document's, as
// the event bubbles; the event object names the element clicked all along.
void DispatchClick(Element* target) {
  Document* document;
  std::vector<std::wstring> scripts;
  {
    Guard guard(g_lock);
    document = g_world.shown;
    if (document && target) {
      g_world.eventSource = target;
      // All handlers are collected before the first one runs. ShowDiv cuts the old panel off from
      // the page, and climbing after that would stop at the panel's table and miss the handlers
      // further out.
      for (Element* e = target; e; e = e->parent)
        if (!e->onclick.empty()) scripts.push_back(e->onclick);
    }
  }
  if (document && target) {
    for (const std::wstring& script : scripts) RunScript(document, script);
    // Fetched after the page's scripts, so the host's handler sees the page as they left it. The
    // clicked element may be off the page by then, but it is still a valid object.
    if (IDispatch* handler = document->ClickHandler()) {
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      handler->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
      VariantClear(&result);
      handler->Release();
    }
  } else {
    Misuse("a click named no element of the page");
  }
  Guard guard(g_lock);
  g_world.eventSource = nullptr;
  // Counted last, after the host's handler has returned, so a test that sees the number rise knows
  // the click has been dealt with. A click that found no element counts too.
  ++g_world.record.clicks;
}

class ClassObject : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The object is a global that no Release may destroy, so the counts are fixed values and mean
  // nothing.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    {
      Guard guard(g_lock);
      if (g_world.plan.failCreate) return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* browser = new Browser();
    Guard guard(g_lock);
    // The new browser has no reference yet. Without this mark QueryInterface would take the call
    // for one after the last Release, record misuse and fail. If the interface is unknown, the
    // browser simply waits in the object list to be deleted.
    Handing handing;
    return browser->QueryInterface(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

ClassObject g_classObject;
DWORD g_registration = 0;

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kRunQueued) return DefWindowProcW(window, message, wparam, lparam);
  // Takes the function over before running it, so it is freed however the work ends.
  std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
  (*work)();
  return 0;
}

}  // namespace

// The World and the class registration exist once per process, so only one Registration may live
// at a time. The thread needs COM initialised, and it owns the queue window, which makes it the
// thread that must pump.
Registration::Registration(Plan plan) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = QueueProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kQueueClass;
  // Fails for a second Registration in the same process, because the class is still there; the
  // window below is then made from the existing class.
  RegisterClassW(&wc);
  HWND queue = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  {
    Guard guard(g_lock);
    g_world.plan = plan;
    // Plan, record and queue are in place before the class object is registered, so even the first
    // browser finds them.
    g_world.record = Record();
    g_world.queue = queue;
  }
  CoRegisterClassObject(CLSID_WebBrowser, &g_classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &g_registration);
}

Registration::~Registration() {
  // Goes first, so no new browser can appear while the rest is taken down.
  CoRevokeClassObject(g_registration);
  g_registration = 0;
  HWND queue;
  std::vector<Counted*> objects;
  {
    Guard guard(g_lock);
    queue = g_world.queue;
    g_world.queue = nullptr;
    // Takes the list out under the lock, so the deletions at the end work on objects that no
    // longer belong to the World.
    objects.swap(g_world.objects);
    g_world.points.clear();
    g_world.browsers.clear();
    g_world.shown = nullptr;
    g_world.eventSource = nullptr;
  }
  // What never ran is dropped: the host it was meant for is gone.
  MSG message;
  // Has to come before the objects are deleted, since the queued functions hold plain pointers to
  // browsers. Only the thread that made the window can take its messages and destroy it.
  while (PeekMessageW(&message, queue, kRunQueued, kRunQueued, PM_REMOVE))
    delete reinterpret_cast<std::function<void()>*>(message.lParam);
  DestroyWindow(queue);
  // An object the host still holds stays, so that a late call finds it; the others go.
  for (Counted* object : objects)
    if (object->References() == 0) delete object;
}

Record Registration::Snapshot() const {
  Guard guard(g_lock);
  Record record = g_world.record;
  // The totals from here on are worked out afresh from the live objects; the other fields are
  // copied as they were recorded.
  record.sinksAdvised = 0;
  for (ConnectionPoint* point : g_world.points)
    for (auto& sink : point->sinks) record.sinksAdvised += sink.second ? 1 : 0;
  record.clientSiteHeld = false;
  for (Browser* browser : g_world.browsers) record.clientSiteHeld = record.clientSiteHeld || browser->HoldsSite();
  // Adds up every object's count: 0 means the host has given back all it was handed, and one
  // forgotten Release leaves 1.
  record.referencesHeld = 0;
  for (Counted* object : g_world.objects) record.referencesHeld += object->References();
  return record;
}

// Writes the value straight into the element, from any thread and without any event. It works only
// on a completed page and only if the field is in the panel now shown; otherwise it returns false
// and changes nothing.
bool Registration::Type(const std::wstring& name, const std::wstring& text) {
  Guard guard(g_lock);
  Element* input = g_world.shown ? g_world.shown->Find(name) : nullptr;
  if (!input || input->tag != L"input") return false;
  input->value = text;
  return true;
}

std::wstring Registration::Value(const std::wstring& name) const {
  Guard guard(g_lock);
  Element* input = g_world.shown ? g_world.shown->Find(name) : nullptr;
  // The marker tells a missing element from one whose value is empty.
  return input ? input->value : L"<none>";
}

bool Registration::Has(const std::wstring& idOrName) const {
  Guard guard(g_lock);
  return g_world.shown && g_world.shown->Find(idOrName);
}

void Registration::Click(const std::wstring& idOrName) {
  // The name is looked up when the work runs, not now, so a click queued after one that changes
  // the panel finds the elements of the new panel.
  Post([idOrName] {
    Element* target;
    {
      Guard guard(g_lock);
      target = g_world.shown ? g_world.shown->Find(idOrName) : nullptr;
    }
    DispatchClick(target);
  });
}

void Registration::ClickInside(const std::wstring& id) {
  Post([id] {
    Element* inner = nullptr;
    {
      Guard guard(g_lock);
      if (Element* outer = g_world.shown ? g_world.shown->Find(id) : nullptr) {
        // A bare span without an id under the named element: the host gets it as the event's
        // source and has to climb to the parent to learn what was clicked. It stays in the tree,
        // and each call adds another.
        inner = new Element();
        inner->tag = L"span";
        inner->parent = outer;
        outer->children.push_back(inner);
      }
    }
    DispatchClick(inner);
  });
}

// Finishes pages that the plan holds back after NavigateComplete2. It is queued like a click, so
// it takes its turn behind work posted earlier.
void Registration::CompleteDocument() { Post(CompleteHeld); }

void Registration::Pump() {
  MSG message;
  // Handles messages for all windows of the calling thread and returns once the queue is empty,
  // without waiting. Work that is posted by the messages it handles is run in the same call.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace browser_standin
