// The order of the initialisation sequence and the outcomes of the session start routine,
// with every outside step replaced by a recorder.
#include "session/init_sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session_state.h"
#include "protocol/service_connection.h"

using namespace scorelink;

namespace {

// The steps in the order they ran. The recording lambdas capture nothing, so they share this trace
// and the values below through globals.
std::vector<std::string> g_calls;
bool g_configLoads = true;
bool g_workerResult = false;
int g_workerResultCode = 0;
HWND g_workerWindow = nullptr;
int g_deleted = 0;

// The base destructor is virtual, so a deletion through a ServiceConnection pointer is counted as
// well.
struct CountedConnection : ServiceConnection {
  ~CountedConnection() override { ++g_deleted; }
};

SessionSteps RecordingSteps() {
  SessionSteps s;
  // The directory differs between machines, so a path with the expected file name is recorded as
  // "ini"; any other is recorded whole and shows up in a failure.
  s.loadConfig = [](const char* path) {
    g_calls.push_back(std::string("config:") +
                      (std::string(path).find("\\zqGameScore.ini") != std::string::npos ? "ini" : path));
    return g_configLoads;
  };
  s.downloadConfig = [](int) { g_calls.push_back("download"); };
  s.newConnection = []() -> ServiceConnection* {
    g_calls.push_back("connection");
    return new CountedConnection();
  };
  s.runWorker = [](ServiceConnection* c, HWND w, int) {
    // The connection must already be in the session record when the worker starts; if not, the
    // entry differs and the order test fails.
    g_calls.push_back(Session().FrontEnd().get() == c ? "worker" : "worker:not-in-record");
    g_workerWindow = w;
    Session().resultCode = g_workerResultCode;
    return g_workerResult;
  };
  s.startSkin = [](const char* file) { g_calls.push_back(std::string("skin:") + file); };
  s.stopSkin = [] { g_calls.push_back("unskin"); };
  // Runs the start routine directly on the calling thread, so its steps always fall between
  // "window" and "exit:" in the trace. The handle is a made-up value that the test recognises
  // later.
  s.runLoginWindow = [](LPTHREAD_START_ROUTINE routine) {
    g_calls.push_back(Session().resultCode == 0 ? "window" : "window:result-not-reset");
    HWND fake = reinterpret_cast<HWND>(0x1234);
    g_calls.push_back("exit:" + std::to_string(routine(fake)));
  };
  return s;
}

class InitSequence : public ::testing::Test {
 protected:
  // The result code starts at 7, so that the window step can tell whether initialisation reset it
  // to 0.
  void SetUp() override {
    g_calls.clear();
    g_deleted = 0;
    g_configLoads = true;
    g_workerResult = false;
    g_workerResultCode = 0;
    Session().initialised = false;
    Session().resultCode = 7;
    SetServiceEnabled(true);
  }
  void TearDown() override { Session().ReplaceFrontEnd(nullptr); }

  // The recording table in place for as long as the fixture lives, however the test ends.
  struct StepsInPlace {
    explicit StepsInPlace(const SessionSteps* steps) : old(UseSessionSteps(steps)) {}
    ~StepsInPlace() { UseSessionSteps(old); }
    const SessionSteps* old;
  };
  // Must be declared before steps_, which holds a pointer to it: members are built in this order
  // and destroyed in reverse, so the old table is back before this one goes.
  const SessionSteps recording_ = RecordingSteps();
  StepsInPlace steps_{&recording_};
};

}  // namespace

TEST_F(InitSequence, RunsItsStepsInOrder) {
  EXPECT_EQ(RunInitialisation(0), 0);
  // The four session steps run inside the login window, and the skin is removed only after the
  // routine has returned. The worker reports failure here with code 0, and the result is still 0.
  std::vector<std::string> expected = {
      "skin:zqSkin/didavi.uskn", "window", "config:ini", "download", "connection", "worker", "exit:1", "unskin"};
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(g_workerWindow, reinterpret_cast<HWND>(0x1234));
}

TEST_F(InitSequence, OutcomesOfTheSessionStartRoutine) {
  struct Case {
    bool configLoads, workerResult;
    int workerCode;
    int result;
    bool initialised, keepsConnection;
  } cases[] = {
      {false, false, 0, 4, false, false},  // configuration missing
      {true, true, 0, 0, true, true},      // logged in: the connection stays for uploads
      {true, false, 0, 0, true, false},    // network failure: initialised, connection dropped
      {true, false, 4, 4, false, false},   // incomplete configuration
  };
  for (const Case& c : cases) {
    // Every row needs a fresh state, and SetUp resets the globals, so it has to come before the
    // row's values are set.
    SetUp();
    g_configLoads = c.configLoads;
    g_workerResult = c.workerResult;
    g_workerResultCode = c.workerCode;
    EXPECT_EQ(RunInitialisation(0), c.result);
    EXPECT_EQ(Session().initialised, c.initialised);
    EXPECT_EQ(Session().FrontEnd() != nullptr, c.keepsConnection);
    // Without a configuration no connection is made, so nothing is deleted. A logged-in session
    // keeps its connection until TearDown, after this check. The last two rows each delete one.
    EXPECT_EQ(g_deleted, c.configLoads && !c.keepsConnection ? 1 : 0);
    TearDown();
  }
}

TEST_F(InitSequence, DisabledOrInitialisedReturnsZeroWithoutSteps) {
  SetServiceEnabled(false);
  EXPECT_EQ(RunInitialisation(5), 0);
  // Enabled again so that the second call can be stopped only by the initialised flag.
  SetServiceEnabled(true);
  Session().initialised = true;
  EXPECT_EQ(RunInitialisation(5), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(InitSequence, ReplacingTheConnectionDeletesThePreviousOne) {
  // Nothing was held before, so this deletes nothing; the next call deletes this connection.
  Session().ReplaceFrontEnd(new CountedConnection());
  Session().ReplaceFrontEnd(new CountedConnection());
  EXPECT_EQ(g_deleted, 1);
  Session().ReplaceFrontEnd(nullptr);
  EXPECT_EQ(g_deleted, 2);
  // An upload's reference keeps a replaced connection alive until the upload returns.
  Session().ReplaceFrontEnd(new CountedConnection());
  // The session and this reference share ownership, so the count stays at 2 until the reference is
  // reset.
  std::shared_ptr<ServiceConnection> inUse = Session().FrontEnd();
  Session().ReplaceFrontEnd(nullptr);
  EXPECT_EQ(g_deleted, 2);
  inUse.reset();
  EXPECT_EQ(g_deleted, 3);
}

TEST(InstanceMark, NameCarriesTheIdentifierInLowerCaseHex) {
  // The first call finds no mark and leaves one behind: 31 is 0x1f, and OpenMutexA opens only a
  // mutex that already exists.
  EXPECT_FALSE(OtherInstanceRuns(31));
  HANDLE mark = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "_GameScoreInstance0x1f");
  EXPECT_NE(mark, nullptr);
  if (mark) CloseHandle(mark);
  // Closing the test's own handle did not remove the mark, so even a second call from the same
  // process finds it.
  EXPECT_TRUE(OtherInstanceRuns(31));
  EXPECT_FALSE(OtherInstanceRuns(-1));
  // A negative identifier is written as its unsigned 32-bit value, so -1 becomes ffffffff.
  HANDLE negative = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "_GameScoreInstance0xffffffff");
  EXPECT_NE(negative, nullptr);
  if (negative) CloseHandle(negative);
}
