// The session worker driven as the login window drives it: a window on the test thread records
// every status, answers it and, like the player, writes texts and signals requests in reply.
#include "session/session_worker.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/simple_config.h"
#include "protocol/exchanges.h"
#include "protocol_fixture.h"
#include "protocol/byte_codec.h"
#include "protocol/server_codec.h"
#include "scripted_service.h"

using namespace scorelink;
using namespace testing_support;
namespace wire = score_service;

namespace {

const char kWindowClass[] = "SessionWorkerTestWindow";

// What the "player" does when a status arrives; the worker is blocked until it returns.
std::map<int, std::function<void()>> g_reactions;
std::vector<int> g_statuses;

LRESULT CALLBACK StatusWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_SESSION_STATUS) return DefWindowProcA(window, message, wparam, lparam);
  EXPECT_EQ(lparam, 0);
  g_statuses.push_back(static_cast<int>(wparam));
  auto reaction = g_reactions.find(static_cast<int>(wparam));
  if (reaction != g_reactions.end()) reaction->second();
  return 0;
}

const int kGame = 31;

struct WorkerRun {
  ServiceConnection* connection;
  HWND window;
  bool result;
};

DWORD WINAPI RunWorker(LPVOID argument) {
  auto run = static_cast<WorkerRun*>(argument);
  run->result = zqGameInitNetwork(run->connection, run->window, kGame);
  return 0;
}

bool Signalled(RequestEvent event) { return WaitForSingleObject(Session().requestEvents[event], 0) == WAIT_OBJECT_0; }
void Signal(RequestEvent event) { SetEvent(Session().requestEvents[event]); }

std::string RouterReply(const std::vector<wire::FrontEndAddress>& list) { return RouterReplyPacket(list, 0x0A0B0C0D); }

const char kName[] = "alice", kPassword[] = "pw";
const size_t kLoginLength = 15 + 5 + 2;
const size_t kRegisterLength = 141;

class SessionWorkerTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    window_ = MakeStatusWindow(StatusWindow, kWindowClass);
    ASSERT_NE(window_, nullptr);
    ScoreSessionState& s = Session();
    for (HANDLE event : s.requestEvents) ResetEvent(event);
    ResetEvent(s.windowClosed);  // the window is open
    s.resultCode = 0;
    s.loggedIn = s.registered = false;
    s.loginName = kName;
    s.loginPassword = kPassword;
    s.regName = s.regPassword = s.regEmail = "";
    g_statuses.clear();
    g_reactions.clear();
    ProcessConfig() = CSimpleConfig();
  }
  void TearDown() override {
    DestroyWindow(window_);
    ProtocolTest::TearDown();
  }

  void Configure(const std::string& text) { ProcessConfig().LoadText(text); }
  void RouterAt(unsigned short port) { Configure("+RouterIP=127.0.0.1\n+RouterPort=" + std::to_string(port) + "\n"); }

  // Runs the worker on its own thread while this thread serves the window; the worker must end
  // within a few seconds.
  bool Run() {
    WorkerRun run = {&connection_, window_, false};
    HANDLE thread = CreateThread(nullptr, 0, RunWorker, &run, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    DWORD deadline = GetTickCount() + 5000;
    for (;;) {
      DWORD left = deadline - GetTickCount();
      if (static_cast<int>(left) <= 0) break;
      DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_ALLINPUT);
      if (wait != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the worker did not end";
    if (!ended) {
      Signal(kLoginEvent);  // last resort so that the thread can end before the test goes
      WaitForSingleObject(thread, 2000);
    }
    CloseHandle(thread);
    return run.result;
  }

  // The router lists the given front-ends, then closes.
  void StartRouter(TestPeer& router, const std::vector<wire::FrontEndAddress>& list) {
    router.Send(RouterReply(list)).CloseConnection();
    router.Start();
    RouterAt(router.Port());
  }

  ServiceConnection connection_;
  HWND window_ = nullptr;
};

}  // namespace

TEST_F(SessionWorkerTest, RouterFailures) {
  // Without the port nothing is attempted and nothing reported; result code 4.
  Configure("+RouterIP=127.0.0.1\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Session().resultCode, 4);
  EXPECT_TRUE(g_statuses.empty());

  Session().resultCode = 0;
  RouterAt(wire::ClosedLoopbackPort());
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_statuses, std::vector<int>{4});
  EXPECT_EQ(Session().resultCode, 0);

  g_statuses.clear();
  Configure("+RouterPort=70000\n");  // beyond 16 bits: not some other port
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_statuses, std::vector<int>{4});

  g_statuses.clear();
  TestPeer silent;
  silent.Hold();
  silent.Start();
  RouterAt(silent.Port());
  DWORD start = GetTickCount();
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_statuses, std::vector<int>{5});
  EXPECT_GE(GetTickCount() - start, kDeadlineMs - 50) << "status 5 only when the reply wait gave up";
}

TEST_F(SessionWorkerTest, FrontEndsAreTriedInOrder) {
  TestPeer frontEnd;
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  uint16_t closed = wire::ClosedLoopbackPort();
  StartRouter(router, {{"127.0.0.1", closed}, {"127.0.0.1", frontEnd.Port()}, {"127.0.0.1", closed}});
  g_reactions[0] = [] { Signal(kLoginEvent); };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{6, 0, 1}));
  EXPECT_TRUE(frontEnd.WaitScriptDone());
  // The router value is read at offset 23 whatever the count: with three entries it is the start
  // of the second entry's host text.
  EXPECT_EQ(frontEnd.Received(),
            LoginRequest(GetU32LE(reinterpret_cast<const unsigned char*>("127.")), 31, kName, kPassword));

  g_statuses.clear();
  TestPeer empty;
  StartRouter(empty, {});
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_statuses, std::vector<int>{7});
}

TEST_F(SessionWorkerTest, FailedLoginsKeepServing) {
  TestPeer frontEnd;
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 2));
  frontEnd.Receive(kLoginLength).Send(AckPacket('m', 1));  // a reply of another exchange
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  StartRouter(router, {{"127.0.0.1", frontEnd.Port()}});
  Session().SetAccountName("before");
  g_reactions[0] = [] { Signal(kLoginEvent); };
  std::vector<std::string> accounts;
  std::vector<size_t> boxes;
  g_reactions[2] = [&] {
    EXPECT_FALSE(Signalled(kLoginEvent)) << "reset before the status is sent";
    accounts.push_back(Session().accountName);
    boxes.push_back(Notices().size());
    Signal(kLoginEvent);
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 2, 2, 1}));
  // The refusal names the tried account (uploads would carry it) and its box is shown before the
  // status goes out; the reply of another exchange changes neither.
  EXPECT_EQ(accounts, (std::vector<std::string>{kName, kName}));
  EXPECT_EQ(boxes, (std::vector<size_t>{1, 1}));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].text, L"用户名称或用户口令不正确，请重新输入...");
  EXPECT_TRUE(Signalled(kLoginEvent)) << "left signalled after the success";
  EXPECT_TRUE(Session().loggedIn);
  EXPECT_FALSE(Session().registered);
  std::string log = Log();
  EXPECT_EQ(log.substr(log.size() - 19), "Login successfully\n") << log;
}

TEST_F(SessionWorkerTest, RegistrationSucceeds) {
  TestPeer frontEnd;
  frontEnd.Receive(kRegisterLength).Send(AckPacket('n', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  StartRouter(router, {{"127.0.0.1", frontEnd.Port()}});
  g_reactions[0] = [] {
    Session().regName = "bob";
    Session().regPassword = "secret";
    Session().regEmail = "bob@example.com";
    Signal(kRegisterEvent);
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 3}));
  EXPECT_STREQ(Session().accountName, "bob");
  EXPECT_TRUE(Session().registered);
  EXPECT_TRUE(Session().loggedIn);
  EXPECT_TRUE(Signalled(kRegisterEvent));
  EXPECT_EQ(frontEnd.Received(), RegistrationRequest(0x0A0B0C0D, 31, "bob", "secret", "bob@example.com"));
  EXPECT_NE(Log().find("Register successfully\nLogin successfully\n"), std::string::npos);
}

TEST_F(SessionWorkerTest, NoticeAndIncompleteRegistrationSendNothing) {
  TestPeer frontEnd;
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  StartRouter(router, {{"127.0.0.1", frontEnd.Port()}});
  g_reactions[0] = [] {
    Session().regName = "bob";
    Session().regPassword = "secret";  // no e-mail
    Signal(kRegisterEvent);
    Signal(kNoticeEvent);  // index 1: served, and cleared, before the registration
  };
  g_reactions[3] = [] {
    EXPECT_FALSE(Signalled(kNoticeEvent));
    EXPECT_FALSE(Signalled(kRegisterEvent));
    Signal(kLoginEvent);
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 3, 1}));
  EXPECT_FALSE(Session().registered);
  EXPECT_TRUE(frontEnd.WaitScriptDone());
  EXPECT_EQ(frontEnd.Received().size(), kLoginLength) << "only the login went out";
}

TEST_F(SessionWorkerTest, LoginGoesBeforeRegistration) {
  TestPeer frontEnd;
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  StartRouter(router, {{"127.0.0.1", frontEnd.Port()}});
  g_reactions[0] = [] {
    Session().regName = "bob";
    Session().regPassword = "secret";
    Session().regEmail = "bob@example.com";
    Signal(kRegisterEvent);
    Signal(kLoginEvent);
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 1}));
  EXPECT_TRUE(Signalled(kRegisterEvent)) << "untouched: nothing waits any more";
  EXPECT_TRUE(frontEnd.WaitScriptDone());
  EXPECT_EQ(frontEnd.Received(), LoginRequest(0x0A0B0C0D, 31, kName, kPassword));
}

TEST_F(SessionWorkerTest, BytesBehindTheRouterListAreNotAFrontEndReply) {
  TestPeer frontEnd;
  frontEnd.Receive(kLoginLength).Send(AckPacket('l', 1)).Hold();
  frontEnd.Start();
  TestPeer router;
  // One send: the stray reply arrives with the list.
  router.Send(RouterReply({{"127.0.0.1", frontEnd.Port()}}) + AckPacket('l', 2)).CloseConnection();
  router.Start();
  RouterAt(router.Port());
  g_reactions[0] = [] { Signal(kLoginEvent); };
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 1}));
}

// The game uploads over the session's connection while the worker logs in over it (the login
// window may have closed already): each exchange gets its own reply.
TEST_F(SessionWorkerTest, UploadsWhileTheWorkerLogsInGetTheirOwnReplies) {
  const int kUploads = 8;
  wire::ServiceScript script;
  script.givenAcks[kLoginPacket] = {1};
  script.givenAcks[kUploadPacket] = std::deque<uint8_t>(kUploads, 1);
  wire::ScriptedService service(script, [](const std::string&) {});
  ASSERT_TRUE(service.Start({0, 0, -1}));
  RouterAt(service.RouterPort());
  std::vector<bool> results;
  std::thread game;
  g_reactions[0] = [&] {
    Signal(kLoginEvent);
    game = std::thread([&] {
      for (int i = 0; i < kUploads; ++i) results.push_back(UploadGameScore(connection_, kGame, i, ""));
    });
  };
  EXPECT_TRUE(Run());
  ASSERT_TRUE(game.joinable());
  game.join();
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 1}));
  EXPECT_EQ(results, std::vector<bool>(kUploads, true));
  EXPECT_EQ(service.Book().Records().size(), static_cast<size_t>(kUploads));
  std::string log = Log();
  EXPECT_EQ(log.find("type error"), std::string::npos) << log;
  EXPECT_NE(log.find("OnRegisterUserResult:\n    Register user successfully!\n"), std::string::npos) << log;
}

// The player closes the window while the login waits for a reply that does not come: nobody waits
// for it any more, so the worker gives it up within a wait step, and the connection with it (a
// late reply cannot be taken for another exchange's). The worker goes on serving.
TEST_F(SessionWorkerTest, ALoginPendingWhenTheWindowClosesIsGivenUp) {
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
  TestPeer silent;
  silent.Receive(kLoginLength).Hold();
  silent.Start();
  TestPeer next;
  next.Receive(kLoginLength).Send(AckReply('l', 1)).Hold();
  next.Start();
  TestPeer router;
  StartRouter(router, {{"127.0.0.1", silent.Port()}});
  ResetEvent(Session().windowClosed);
  std::thread player;
  g_reactions[0] = [&] {
    Signal(kLoginEvent);
    player = std::thread([&] {
      // The window closes once the login is out.
      if (silent.WaitScriptDone()) SetEvent(Session().windowClosed);
    });
  };
  bool closedWithIt = false;
  g_reactions[2] = [&] {
    closedWithIt = !connection_.Socket().IsOpen();
    // A login asked for through the exported interface after that, on a connection made again.
    ASSERT_TRUE(connection_.Connect("127.0.0.1", next.Port()));
    Signal(kLoginEvent);
  };
  EXPECT_TRUE(Run());
  player.join();
  EXPECT_EQ(g_statuses, (std::vector<int>{0, 2, 1}));
  EXPECT_TRUE(closedWithIt);
  const std::string log = MaskStepTimes(Log());
  EXPECT_NE(
      log.find("RegisterUser : wait for packet error\nFront-end reply from 127.0.0.1:" + std::to_string(silent.Port()) +
               " to the login failed after _ ms: given up, nobody waits for it any more; the connection is "
               "closed\n"),
      std::string::npos)
      << log;
  EXPECT_TRUE(Notices().empty());
}
