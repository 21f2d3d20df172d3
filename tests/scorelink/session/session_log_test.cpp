// What the log says when a session does not connect. For each way it fails, the session start
// routine runs with the library's own steps against scripted servers, and the whole log is
// compared: from it alone a game developer has to tell which step failed, where and why.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/init_sequence.h"
#include "config/simple_config.h"
#include "ui/session_link.h"
#include "protocol_fixture.h"
#include "protocol/server_codec.h"
#include "score_service.h"

using namespace scorelink;
using namespace testing_support;
namespace wire = score_service;

namespace {

// Drives one fixture through a table of failing sessions. Each case first starts its scripted
// peers, because their ports go into both the configuration text and the expected log. Prepare
// then resets the process-wide session state, events, configuration and log, and Run executes the
// routine on a second thread while the test thread dispatches window messages to PlayerWindow.
// PlayerWindow closes the loop by signalling the login event that the routine waits for. The log
// is compared whole after its step times are masked, so the order and the absence of lines count
// as much as their wording.
const char kWindowClass[] = "SessionLogTestWindow";
const int kGame = 31;
// Peers wait for exactly this many bytes, 22 in all: 15 that do not depend on the texts, 5 for the
// name and 2 for the password. It must change with the credentials set in Prepare.
const size_t kLoginLength = 15 + 5 + 2;  // "alice", "pw"

// The player: logs in once connected, and tries again once after a failed login.
int g_retries = 0;
LRESULT CALLBACK PlayerWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_SESSION_STATUS) return DefWindowProcA(window, message, wparam, lparam);
  // The short circuit counts failed requests only. The first failure finds 0 and signals again,
  // the second finds 1 and does not, so a login that keeps failing is not repeated endlessly.
  if (wparam == kStatusConnected || (wparam == kStatusRequestFailed && g_retries++ == 0))
    SetEvent(Session().requestEvents[kLoginEvent]);
  return 0;
}

DWORD WINAPI RunRoutine(LPVOID window) { return SessionStartRoutine(window); }

std::string Address(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

class SessionLogTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    window_ = MakeStatusWindow(PlayerWindow, kWindowClass);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    // The session outlives the fixture, so a front-end connection made by a case has to be dropped
    // here or it would reach the next test.
    Session().ReplaceFrontEnd(nullptr);
    ProtocolTest::TearDown();
  }

  // A fresh session of game kGame with this configuration file (none: no file at all).
  void Prepare(const std::string* ini) {
    ResetLog();
    ScoreSessionState& s = Session();
    // An event still signalled from an earlier case would start a login before this case's player
    // asked for one.
    for (HANDLE event : s.requestEvents) ResetEvent(event);
    s.gameId = kGame;
    s.resultCode = 0;
    s.loggedIn = s.registered = s.initialised = false;
    s.loginName = "alice";
    s.loginPassword = "pw";
    g_retries = 0;
    ProcessConfig() = CSimpleConfig();
    ini_.reset();  // before the next one: both are the same file
    if (ini) ini_.reset(new ScopedFile(IniPath(), *ini));
  }

  // Runs the routine on its own thread while this thread serves the window; it must end within
  // a few seconds.
  void Run() {
    // The routine needs a thread of its own: it reports statuses to a window owned by this thread,
    // and they are handled only while this thread dispatches messages.
    HANDLE thread = CreateThread(nullptr, 0, RunRoutine, window_, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD deadline = GetTickCount() + 5000;
    // With one handle, WAIT_OBJECT_0 + 1 means window input has arrived; the thread's end or a
    // timeout leaves the loop. The cast to int makes a passed deadline negative, where the
    // unsigned difference would be huge.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, deadline - GetTickCount(), QS_ALLINPUT) == WAIT_OBJECT_0 + 1 &&
           static_cast<int>(deadline - GetTickCount()) > 0) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // The loop can stop for the thread's end or for the deadline, so a wait of zero length finds
    // out which.
    bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the session start routine did not end";
    if (!ended) {
      // A routine still waiting for a request gets one, which gives it a chance to finish before
      // the fixture is torn down.
      SetEvent(Session().requestEvents[kLoginEvent]);
      WaitForSingleObject(thread, 2000);
    }
    CloseHandle(thread);
  }

  static std::string IniPath() { return BesideExe("zqGameScore.ini"); }
  static std::string Began() { return "Session start routine began: game 31, configuration " + IniPath() + "\n"; }
  // The underscore is what MaskStepTimes leaves of a measured time. Configuration failures end
  // with result code 4, network failures and a successful login with 0, so only the outcome text
  // separates those two.
  static std::string Ended(const std::string& outcome, int resultCode) {
    return "Session start routine ended after _ ms: " + outcome + " (result code " + std::to_string(resultCode) + ")\n";
  }
  static std::string RouterConnected(unsigned short port) {
    // The 400 is spelled out here and in the timeout texts below; all of them must agree with the
    // reply deadline the session runs with.
    return "Router " + Address(port) + " connected after _ ms; waiting up to 400 ms for its list\n";
  }
  static std::string RouterIni(unsigned short port) {
    return "+RouterIP=127.0.0.1\r\n+RouterPort=" + std::to_string(port) + "\r\n+GetDefaultIniFromInternet=0\r\n";
  }

  HWND window_ = nullptr;
  std::unique_ptr<ScopedFile> ini_;
};

const std::string kNoSession = "no session, a network step failed";
const std::string kRefused = "refused, nothing listens on that port (Winsock error 10061)";

}  // namespace

TEST_F(SessionLogTest, EachFailureSaysWhichStepWhereAndWhy) {
  // One port serves all refused connections, so nothing may start listening on it while the test
  // runs.
  const uint16_t closed = wire::ClosedLoopbackPort();
  using Servers = std::vector<std::unique_ptr<TestPeer>>;
  struct Setup {
    bool hasIni = true;
    std::string ini;
    std::string log;  // what the session must leave in the log
  };
  struct Case {
    const char* what;
    // Starts the servers the case needs and says what the configuration file holds.
    std::function<void(Servers& servers, Setup& setup)> set;
  };
  // The reference stays valid when more servers are added: the vector may move its pointers, but
  // the peers themselves stay where they are on the heap.
  auto peer = [](Servers& servers) -> TestPeer& {
    servers.emplace_back(new TestPeer());
    return *servers.back();
  };
  auto routerListing = [&](Servers& servers, const std::vector<wire::FrontEndAddress>& list) -> TestPeer& {
    TestPeer& router = peer(servers);
    router.Send(RouterReplyPacket(list, 0x0A0B0C0D)).CloseConnection();
    router.Start();
    return router;
  };
  const Case cases[] = {
      {"no configuration file",
       [&](Servers&, Setup& setup) {
         setup.hasIni = false;
         setup.log = Began() + "Configuration file " + IniPath() + " not found (system error 2)\n" +
                     Ended("configuration file missing or unreadable", 4);
       }},
      {"no port key",
       [&](Servers&, Setup& setup) {
         setup.ini = "+RouterIP=127.0.0.1\r\n+GetDefaultIniFromInternet=0\r\n";
         setup.log = Began() + "Configuration has no \"RouterPort\" key: no router to ask\n" +
                     Ended("router address or port missing from the configuration", 4);
       }},
      {"router refused",
       [&](Servers&, Setup& setup) {
         setup.ini = RouterIni(closed);
         setup.log = Began() + "Router connect to " + Address(closed) + " failed after _ ms: " + kRefused + "\n" +
                     Ended(kNoSession, 0);
       }},
      {"router silent",
       [&](Servers& servers, Setup& setup) {
         TestPeer& router = peer(servers);
         // The connection stays open without a byte sent, so the wait runs into its deadline
         // instead of seeing a close.
         router.Hold();
         router.Start();
         setup.ini = RouterIni(router.Port());
         setup.log = Began() + RouterConnected(router.Port()) + "Router reply from " + Address(router.Port()) +
                     " failed after _ ms: no reply within 400 ms\n" + Ended(kNoSession, 0);
       }},
      {"router reply too short for a list",
       [&](Servers& servers, Setup& setup) {
         TestPeer& router = peer(servers);
         // The length prefix counts itself: 4 + 6 bytes make the announced 10. The packet is
         // therefore complete and fails only as a list, which is why the log goes on to report 0
         // servers.
         router.Send(U32LE(10) + std::string(6, '\1')).CloseConnection();
         router.Start();
         setup.ini = RouterIni(router.Port());
         std::string at = Address(router.Port());
         setup.log = Began() + RouterConnected(router.Port()) + "Router reply from " + at +
                     " malformed: 10 bytes, too short for a front-end list (27 at least)\n" + "Router " + at +
                     " listed 0 front-end server(s) after _ ms\n" +
                     "No front-end server to connect: the router listed none\n" + Ended(kNoSession, 0);
       }},
      {"router reply cut short of its entries",
       [&](Servers& servers, Setup& setup) {
         TestPeer& router = peer(servers);
         std::string reply = RouterReplyPacket({{"127.0.0.1", closed}}, 0x0A0B0C0D);
         // The count is the byte right behind the four-byte length. The length stays correct, so
         // the packet is still accepted and its one real entry is tried.
         reply[4] = 3;  // announces three, holds one
         router.Send(reply).CloseConnection();
         router.Start();
         setup.ini = RouterIni(router.Port());
         std::string at = Address(router.Port());
         setup.log = Began() + RouterConnected(router.Port()) + "Router reply from " + at +
                     " malformed: 3 front-end server(s) announced, 1 in its " + std::to_string(reply.size()) +
                     " bytes\n" + "Router " + at + " listed 1 front-end server(s) after _ ms\n" +
                     "Front-end connect to " + Address(closed) + " (entry 1 of 1) failed after _ ms: " + kRefused +
                     "\n" + "No front-end server could be connected: all 1 listed failed\n" + Ended(kNoSession, 0);
       }},
      {"router reply with a broken length",
       [&](Servers& servers, Setup& setup) {
         TestPeer& router = peer(servers);
         // Holding the connection open shows that the prefix alone ends the step. Unlike the
         // malformed lists, this reply yields no "listed" line.
         router.Send(U32LE(70000) + std::string(20, '\0')).Hold();
         router.Start();
         setup.ini = RouterIni(router.Port());
         setup.log = Began() + RouterConnected(router.Port()) + "ExtractPacket: bad packet length 70000\n" +
                     "Router reply from " + Address(router.Port()) +
                     " failed after _ ms: the reply's length prefix is out of bounds\n" + Ended(kNoSession, 0);
       }},
      {"every front-end refused",
       [&](Servers& servers, Setup& setup) {
         // Both entries share one address, so only the entry numbers in the log tell the two
         // attempts apart.
         TestPeer& router = routerListing(servers, {{"127.0.0.1", closed}, {"127.0.0.1", closed}});
         setup.ini = RouterIni(router.Port());
         setup.log = Began() + RouterConnected(router.Port()) + "Router " + Address(router.Port()) +
                     " listed 2 front-end server(s) after _ ms\n" + "Front-end connect to " + Address(closed) +
                     " (entry 1 of 2) failed after _ ms: " + kRefused + "\n" + "Front-end connect to " +
                     Address(closed) + " (entry 2 of 2) failed after _ ms: " + kRefused + "\n" +
                     "No front-end server could be connected: all 2 listed failed\n" + Ended(kNoSession, 0);
       }},
      {"front-end silent, then answering the player's second try",
       [&](Servers& servers, Setup& setup) {
         TestPeer& frontEnd = peer(servers);
         // The first login is swallowed and times out; the player's retry arrives over the same
         // connection and is acknowledged.
         frontEnd.Receive(kLoginLength).Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
         frontEnd.Start();
         // The front-end comes first because the router's list needs its port.
         TestPeer& router = routerListing(servers, {{"127.0.0.1", frontEnd.Port()}});
         setup.ini = RouterIni(router.Port());
         std::string at = Address(frontEnd.Port());
         setup.log =
             Began() + RouterConnected(router.Port()) + "Router " + Address(router.Port()) +
             " listed 1 front-end server(s) after _ ms\n" + "Front-end " + at +
             " (entry 1 of 1) connected after _ ms\n" + "RegisterUser: alice\nRegisterUser : wait for packet error\n" +
             "Front-end reply from " + at + " to the login failed after _ ms: no reply within 400 ms\n" +
             "RegisterUser: alice\nOnRegisterUserResult:\n    Register user successfully!\nLogin successfully\n" +
             Ended("logged in", 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that the peers live through Run and are gone before the next
    // case.
    Servers servers;
    Setup setup;
    // This has to precede Prepare, which writes the text filled in here to the configuration file.
    c.set(servers, setup);
    Prepare(setup.hasIni ? &setup.ini : nullptr);
    Run();
    EXPECT_EQ(MaskStepTimes(Log()), setup.log);
  }
}
