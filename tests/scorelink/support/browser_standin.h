// An in-process stand-in for the system's web browser control, registered as its class object
// so that CoCreateInstance(CLSID_WebBrowser) in the code under test creates it. It implements
// what a host of the control uses: the OLE object (client site, in-place activation, close),
// navigation (recorded), the browser's event connection point firing the control's order of
// events, and a document over the elements of the page that the navigation names in a module's
// resources. A player on another thread types into its inputs and clicks its elements; the
// page's own script is played for the clicks that it handles (panel switches, reset, account
// page). Everything else answers E_NOTIMPL.
//
// The stand-in watches its host: calls into objects whose references were all given back,
// reads of the document before it completed, advise cookies not given back, and references
// still held.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace browser_standin {

// What the control does with a navigation to a page it found.
enum class Load {
  Complete,        // the document completes at once (from the message loop, as the control does)
  CompleteInCall,  // the document completes before Navigate2 returns: a host may not rely on the order
  Hold,            // the document stays loading until CompleteDocument()
  Error,           // the navigation fails
};

struct Plan {
  bool failCreate = false;  // the class object refuses to create the control
  Load load = Load::Complete;
};

// What the stand-in has seen so far.
struct Record {
  int created = 0;
  std::vector<std::wstring> navigations;
  // DWebBrowserEvents2 events fired to the advised sinks, by name, in order.
  std::vector<std::string> events;
  bool documentComplete = false;
  int panel = -1;      // the panel that "layer1" shows
  int panelShows = 0;  // how often a panel was (re)built
  int clicks = 0;      // clicks whose handling has ended
  int accountPagesOpened = 0;
  HWND view = nullptr;  // the control's window while it is in-place active
  RECT viewRect = {};   // its client rectangle, in its parent's coordinates
  std::vector<DWORD> cookiesGiven;
  std::vector<DWORD> cookiesTakenBack;
  int sinksAdvised = 0;
  bool clientSiteHeld = false;
  long referencesHeld = 0;  // on every stand-in object, summed
  std::vector<std::string> misuse;
};

// Registers the class object on the calling thread, which must be the one that runs the host's
// window, for the lifetime of the object. One at a time.
class Registration {
 public:
  explicit Registration(Plan plan = Plan());
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // From any thread.
  Record Snapshot() const;
  // Types into the input of that name on the page now shown; false when there is none.
  bool Type(const std::wstring& name, const std::wstring& text);
  std::wstring Value(const std::wstring& name) const;
  bool Has(const std::wstring& idOrName) const;
  // Clicks, handled later on the window's thread: the element with that id or name, or an
  // element without an id inside it.
  void Click(const std::wstring& idOrName);
  void ClickInside(const std::wstring& id);
  // A held document completes now.
  void CompleteDocument();

  // On the window's thread: handles what is queued for it.
  static void Pump();
};

}  // namespace browser_standin
