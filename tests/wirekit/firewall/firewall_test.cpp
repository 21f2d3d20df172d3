// The firewall manager against our own firewall objects: results, the platform calls each
// operation makes, and the references it gives back on every path.
#include "wirekit/firewall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_firewall.h"

using fakefw::Fault;
using Calls = std::vector<std::string>;

namespace {

// Narrow spelling of the wide path that Ready puts in the list. The two must stay the same text,
// or the lookups by kListed would miss the entry.
const char kListed[] = "C:\\Games\\listed.exe";
const char kNew[] = "C:\\Games\\new.exe";

// Gives each test a thread with COM up, an empty fake list and log, and both fake class objects
// registered, but no singleton yet. A test calls Ready when it wants one that already holds a
// profile.
class FireWall : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM has to be running on this thread before class objects can be registered on it, so this
    // comes before the registration.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    fakefw::Reset();
    registration_.emplace();
  }
  void TearDown() override {
    // The singleton holds a reference on the profile. It goes first, while the fake classes are
    // registered and COM is still up; the next test then starts without an instance too.
    KXPFireWallImpl::RemoveInstance();
    registration_.reset();
    CoUninitialize();
  }

  // The singleton over a list that holds kListed (enabled), with the log emptied.
  KXPFireWallImpl& Ready() {
    // Creating the instance logs the three Init calls, which is why the log is cleared afterwards.
    // The null check is an EXPECT because the ASSERT macros need a function that returns void, and
    // this one returns a reference.
    KXPFireWallImpl* fw = KXPFireWallImpl::Instance();
    EXPECT_NE(fw, nullptr);
    fakefw::store.apps.push_back({L"C:\\Games\\listed.exe", L"Listed", true});
    fakefw::calls.clear();
    return *fw;
  }

  // Counts attempts, not successes: a creation that the plan makes fail is logged as well.
  static long Creations() { return std::count(fakefw::calls.begin(), fakefw::calls.end(), "create NetFwMgr"); }

  // Optional so that SetUp and TearDown decide its lifetime. As a plain member it would be built
  // before COM is initialised and destroyed after COM is gone.
  std::optional<fakefw::Registration> registration_;
};

// One row drives two tests. The log after a good run must equal `calls`, and the failure test
// takes each entry of `calls` in turn as the step that misbehaves.
struct Operation {
  const char* name;
  std::function<int(KXPFireWallImpl&)> run;
  Calls calls;
};

// Each operation on a ready object, with the platform calls it must make, in order. Init runs
// on an object that already holds a profile.
const std::vector<Operation>& Operations() {
  // The rows run one after another on the same list, so their order matters. RemoveApp deletes the
  // listed entry and therefore stays last; placed earlier, it would make IsAppEnabled and
  // SetAppEnabled fail.
  static const std::vector<Operation> ops = {
      {"Init",
       [](KXPFireWallImpl& f) { return f.Init(); },
       {"create NetFwMgr", "get_LocalPolicy", "get_CurrentProfile"}},
      {"AreExceptionAllowed", [](KXPFireWallImpl& f) { return f.AreExceptionAllowed(); }, {"get_ExceptionsNotAllowed"}},
      {"SetExceptionAllowed",
       [](KXPFireWallImpl& f) { return f.SetExceptionAllowed(1); },
       {"put_ExceptionsNotAllowed"}},
      {"IsAppEnabled",
       [](KXPFireWallImpl& f) { return f.IsAppEnabled(kListed); },
       {"get_AuthorizedApplications", "Item", "get_Enabled"}},
      {"SetAppEnabled",
       [](KXPFireWallImpl& f) { return f.SetAppEnabled(kListed, 0); },
       {"get_AuthorizedApplications", "Item", "put_Enabled"}},
      {"AddAuthorizedApp",
       [](KXPFireWallImpl& f) { return f.AddAuthorizedApp(kNew, "New"); },
       {"get_AuthorizedApplications", "create NetFwAuthorizedApplication", "put_ProcessImageFileName", "put_Name",
        "Add"}},
      {"RemoveApp", [](KXPFireWallImpl& f) { return f.RemoveApp(kListed); }, {"get_AuthorizedApplications", "Remove"}},
  };
  return ops;
}

// Tells which steps can succeed and still leave the caller with a null pointer. The other getters
// return plain values and the put calls return nothing, so NullOut has no meaning for them. A new
// step that hands out an object must be added here, or its null case is skipped.
bool HandsOutPointer(const std::string& step) {
  return step == "get_LocalPolicy" || step == "get_CurrentProfile" || step == "get_AuthorizedApplications" ||
         step == "Item";
}

TEST_F(FireWall, InstanceIsKeptUntilRemoved) {
  KXPFireWallImpl* first = KXPFireWallImpl::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(KXPFireWallImpl::Instance(), first);
  EXPECT_EQ(Creations(), 1);
  // Init goes through the manager and the policy to reach the profile; a count of 1 shows that
  // both of those were released again.
  EXPECT_EQ(fakefw::References(), 1) << "only the profile is kept";

  KXPFireWallImpl::RemoveInstance();
  EXPECT_EQ(fakefw::References(), 0);
  // Removing when there is no instance must do nothing.
  KXPFireWallImpl::RemoveInstance();

  EXPECT_NE(KXPFireWallImpl::Instance(), nullptr);
  EXPECT_EQ(Creations(), 2) << "a new object after RemoveInstance";
}

TEST_F(FireWall, InstanceWithoutManagerIsNullAndRetries) {
  // The plan stays in force until it is replaced, so both calls fail. Two creations in the log
  // show that a failed instance is not remembered: each call tries again.
  fakefw::plan = {"create NetFwMgr", Fault::Fail, CLASS_E_CLASSNOTAVAILABLE};
  EXPECT_EQ(KXPFireWallImpl::Instance(), nullptr);
  EXPECT_EQ(KXPFireWallImpl::Instance(), nullptr);
  EXPECT_EQ(Creations(), 2);

  fakefw::plan = {};
  EXPECT_NE(KXPFireWallImpl::Instance(), nullptr);
  EXPECT_EQ(fakefw::References(), 1);
}

TEST_F(FireWall, InitFailureAtEachStepReleasesWhatWasObtained) {
  const std::vector<fakefw::Plan> plans = {
      {"create NetFwMgr", Fault::Fail, CLASS_E_CLASSNOTAVAILABLE},
      {"get_LocalPolicy", Fault::Fail},
      {"get_LocalPolicy", Fault::Throw},
      {"get_LocalPolicy", Fault::NullOut},
      {"get_CurrentProfile", Fault::Fail},
      {"get_CurrentProfile", Fault::Throw},
      {"get_CurrentProfile", Fault::NullOut},
  };
  for (const fakefw::Plan& plan : plans) {
    SCOPED_TRACE(plan.step + " fault " + std::to_string(static_cast<int>(plan.fault)));
    // Reset also empties the plan, so it has to run before the new plan is set.
    fakefw::Reset();
    fakefw::plan = plan;
    {
      KXPFireWallImpl fw;
      EXPECT_EQ(fw.Init(), 0);
      EXPECT_EQ(fakefw::References(), 0);
      // Without a profile this returns 0 before it reaches the platform. The last log entry
      // checked below is therefore still the step that failed in Init.
      EXPECT_EQ(fw.AreExceptionAllowed(), 0);
      EXPECT_EQ(fakefw::calls.back(), plan.step) << "no call after the failing one";
    }
    // The plan is still active, so the singleton's own Init meets the same fault and must clean up
    // just as the local object did.
    EXPECT_EQ(KXPFireWallImpl::Instance(), nullptr);
    EXPECT_EQ(fakefw::References(), 0);
  }
}

TEST_F(FireWall, EachOperationMakesItsCallsInOrder) {
  KXPFireWallImpl& fw = Ready();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    fakefw::calls.clear();
    EXPECT_EQ(op.run(fw), 1);
    EXPECT_EQ(fakefw::calls, op.calls);
    // Still exactly one after each operation. For Init this means the new profile replaced the old
    // one and the old reference was released.
    EXPECT_EQ(fakefw::References(), 1);
  }
}

// Runs each operation once for each of its steps and each fault that applies to the step. Init
// gives seven runs: one for the creation, which can only fail, and three each for the policy and
// the profile. AddAuthorizedApp gives ten: 3 for the list, 1 for the creation and 2 for each of
// the last three calls.
TEST_F(FireWall, FailureAtAnyStepGivesZeroAndLeaksNothing) {
  KXPFireWallImpl& fw = Ready();
  const std::vector<fakefw::Entry> before = fakefw::store.apps;
  for (const Operation& op : Operations()) {
    for (const std::string& step : op.calls) {
      for (Fault fault : {Fault::Fail, Fault::Throw, Fault::NullOut}) {
        bool creation = step.rfind("create ", 0) == 0;
        if ((fault == Fault::Throw && creation) || (fault == Fault::NullOut && !HandsOutPointer(step))) continue;
        SCOPED_TRACE(std::string(op.name) + " at " + step + " fault " + std::to_string(static_cast<int>(fault)));
        // Starts each run from the same one-entry list, so that a run that did change it cannot
        // disturb the ones after it.
        fakefw::store.apps = before;
        fakefw::plan = {step, fault};
        EXPECT_EQ(op.run(fw), 0);
        EXPECT_EQ(fakefw::References(), 1);
        EXPECT_EQ(fakefw::store.apps.size(), before.size());
        // SetAppEnabled asks for 0 in its row, so an entry that is still enabled shows that the
        // failed call changed nothing.
        EXPECT_TRUE(fakefw::store.apps[0].enabled);
      }
    }
  }
  fakefw::plan = {};
  EXPECT_EQ(fw.IsAppEnabled(kListed), 1) << "a failed Init keeps the profile held";
}

// The platform stores the opposite of what the caller passes, so both directions invert. Any
// non-zero value counts as allowed: 7 is stored as false and reads back as 1, not 7. The last row
// switches back from allowed to not allowed.
TEST_F(FireWall, ExceptionSwitchRoundTrip) {
  KXPFireWallImpl& fw = Ready();
  struct Row {
    int allowed;
    bool storedNotAllowed;
    int read;
  };
  for (Row row : {Row{0, true, 0}, Row{1, false, 1}, Row{7, false, 1}, Row{0, true, 0}}) {
    SCOPED_TRACE(row.allowed);
    EXPECT_EQ(fw.SetExceptionAllowed(row.allowed), 1);
    EXPECT_EQ(fakefw::store.exceptionsNotAllowed, row.storedNotAllowed);
    EXPECT_EQ(fw.AreExceptionAllowed(), row.read);
  }
}

TEST_F(FireWall, AddedAppStartsEnabledAndCanBeSwitched) {
  KXPFireWallImpl& fw = Ready();
  ASSERT_EQ(fw.AddAuthorizedApp(kNew, "New game"), 1);
  // An ASSERT, because the next lines index the second entry.
  ASSERT_EQ(fakefw::store.apps.size(), 2u);
  EXPECT_EQ(fakefw::store.apps[1].path, L"C:\\Games\\new.exe");
  EXPECT_EQ(fakefw::store.apps[1].name, L"New game");

  EXPECT_EQ(fw.IsAppEnabled(kNew), 1) << "the default state of a new entry";
  EXPECT_EQ(fw.SetAppEnabled(kNew, 0), 1);
  EXPECT_EQ(fw.IsAppEnabled(kNew), 0);
  EXPECT_EQ(fw.SetAppEnabled(kNew, 1), 1);
  EXPECT_EQ(fw.IsAppEnabled(kNew), 1);
  EXPECT_EQ(fw.IsAppEnabled(kListed), 1) << "the other entry is untouched";

  EXPECT_EQ(fw.RemoveApp(kNew), 1);
  // Zero here means that the entry is gone. The same value is returned for a listed but disabled
  // entry, so the result alone does not tell the two apart.
  EXPECT_EQ(fw.IsAppEnabled(kNew), 0);
  EXPECT_EQ(fakefw::References(), 1);
}

TEST_F(FireWall, UnlistedOrMissingPathGivesZero) {
  KXPFireWallImpl& fw = Ready();
  const char unlisted[] = "C:\\Games\\unlisted.exe";
  EXPECT_EQ(fw.IsAppEnabled(unlisted), 0);
  EXPECT_EQ(fw.SetAppEnabled(unlisted, 1), 0);
  EXPECT_EQ(fw.RemoveApp(unlisted), 0);

  EXPECT_EQ(fw.IsAppEnabled(nullptr), 0);
  EXPECT_EQ(fw.SetAppEnabled(nullptr, 1), 0);
  EXPECT_EQ(fw.RemoveApp(nullptr), 0);
  EXPECT_EQ(fw.AddAuthorizedApp(nullptr, "Name"), 0);
  EXPECT_EQ(fw.AddAuthorizedApp(kNew, nullptr), 0);

  // A null path or name is refused before an application object is created, so none of these calls
  // left a creation in the log.
  EXPECT_EQ(std::count(fakefw::calls.begin(), fakefw::calls.end(), "create NetFwAuthorizedApplication"), 0);
  EXPECT_EQ(fakefw::store.apps.size(), 1u);
  EXPECT_EQ(fakefw::References(), 1);
}

// Paths arrive in the ANSI code page (936 under the test harness): GBK bytes for "游戏".
TEST_F(FireWall, AnsiTextsReachThePlatformAsWideText) {
  KXPFireWallImpl& fw = Ready();
  const char path[] = "C:\\\xD3\xCE\xCF\xB7\\game.exe";
  // Each pair of bytes becomes one wide character, so the four-byte name arrives as two
  // characters: D3 CE as U+6E38 and CF B7 as U+620F.
  ASSERT_EQ(fw.AddAuthorizedApp(path, "\xD3\xCE\xCF\xB7"), 1);
  EXPECT_EQ(fakefw::store.apps.back().path, L"C:\\\u6E38\u620F\\game.exe");
  EXPECT_EQ(fakefw::store.apps.back().name, L"\u6E38\u620F");
  EXPECT_EQ(fw.IsAppEnabled(path), 1);
}

TEST_F(FireWall, WithoutProfileEveryOperationGivesZeroUntouched) {
  // Built directly and never initialised, so it holds no profile. The empty log at the end shows
  // that each operation, and the constructor too, returned without a platform call.
  KXPFireWallImpl fw;
  EXPECT_EQ(fw.AreExceptionAllowed(), 0);
  EXPECT_EQ(fw.SetExceptionAllowed(1), 0);
  EXPECT_EQ(fw.IsAppEnabled(kListed), 0);
  EXPECT_EQ(fw.SetAppEnabled(kListed, 1), 0);
  EXPECT_EQ(fw.AddAuthorizedApp(kNew, "New"), 0);
  EXPECT_EQ(fw.RemoveApp(kListed), 0);
  EXPECT_TRUE(fakefw::calls.empty());
}

// A thread that its owner put in the multithreaded apartment keeps COM after the object goes.
TEST(FireWallApartment, MultithreadedThreadKeepsItsCom) {
  // Starts as a failure because an ASSERT inside the lambda leaves only the lambda. If the first
  // initialisation fails, the check after the join still fails.
  HRESULT after = E_FAIL;
  std::thread([&after] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    { KXPFireWallImpl fw; }
    // Probes the thread's COM state. S_FALSE says that COM is already initialised here; S_OK would
    // say that this call had to start it again.
    after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A successful repeat, S_FALSE included, needs its own CoUninitialize. The one after it
    // balances the first call.
    if (SUCCEEDED(after)) CoUninitialize();
    CoUninitialize();
  }).join();
  EXPECT_EQ(after, S_FALSE) << "S_OK would mean COM was uninitialised under its owner";
}

}  // namespace
