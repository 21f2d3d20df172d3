// The configuration download against the local score service's web server on loopback.
#include "config/config_download.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/paths_log.h"
#include "config/simple_config.h"
#include "score_service.h"
#include "scoped_setting.h"
#include "test_files.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// The address and port differ from those of every served page, so Router() shows for each half
// whether it came from here or from the download.
const char kLocal[] = "+RouterIP=10.0.0.1\n+RouterPort=7000\n";

// Each test gets a fresh service, log and journal. Run() feeds local text to the download step;
// Router() then shows which values won, Requests() what reached the server and Log() what was
// reported.
class ConfigDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    score_service::ServiceConfig script;
    // Pages are keyed by game: 31 has both router keys, -3 only the address, and 32 an upper-case
    // key beside one that must be ignored.
    script.pages[31] = "+RouterIP=10.9.9.9\r\n+RouterPort=7100\r\n";
    script.pages[-3] = "+RouterIP=10.3.3.3\r\n";
    script.pages[32] = "; only the address\r\n+ROUTERIP=10.2.2.2\r\n+UnrelatedKey=1\r\n";
    service_.reset(new score_service::ScoreService(script, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      journal_.push_back(line);
    }));
    ASSERT_TRUE(service_->Start({-1, -1, 0}));
    host_ = "http://127.0.0.1:" + std::to_string(service_->HttpPort());
    // Held by a member so that the override outlasts SetUp and ends with the fixture.
    hostGuard_.reset(new ScopedSetting<std::string>(&Settings::configWebHost, host_));
    GetModuleFolder();
    // Opening truncates, so Log() returns only what this test wrote.
    OpenLogFile("download_test.log");
    // A file left by an interrupted run would upset the checks that no temporary file remains.
    DeleteFileA(tempFile_.c_str());
  }
  // The journal and its mutex are declared after the service and so are destroyed before it. The
  // service has to stop here, while its callback can still use them.
  void TearDown() override { service_->Stop(); }

  // Runs the step for the game with the local configuration text.
  void Run(int gameId, const std::string& local) {
    // The configuration belongs to the whole process; starting from an empty one keeps keys of an
    // earlier run out of this one.
    ProcessConfig() = CSimpleConfig();
    ProcessConfig().LoadText(local);
    RunConfigDownload(gameId);
  }
  std::string Router() {
    std::string ip = "-", port = "-";
    ProcessConfig().GetString("RouterIP", ip);
    ProcessConfig().GetString("RouterPort", port);
    return ip + ":" + port;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so the caller can go through the lines while the service keeps adding
    // to the journal.
    return journal_;
  }
  std::string Log() { return ReadFile(BesideExe("download_test.log")); }
  // The %d stays in the text; the download step replaces it with the game.
  std::string UrlAddr(const std::string& host) { return "+URL_ADDR=" + host + "/adsystem/score_%d.html\n"; }

  std::unique_ptr<score_service::ScoreService> service_;
  std::string host_;
  std::unique_ptr<ScopedSetting<std::string>> hostGuard_;
  std::string tempFile_ = BesideExe(kDownloadFileName);
  std::mutex mutex_;
  std::vector<std::string> journal_;
};

}  // namespace

TEST_F(ConfigDownloadTest, SwitchedOffFetchesNothing) {
  Run(31, std::string(kLocal) + "+GetDefaultIniFromInternet=0\n");
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(FileExists(tempFile_));
  EXPECT_EQ(Router(), "10.0.0.1:7000");
}

TEST_F(ConfigDownloadTest, BuiltInTemplateCarriesTheGame) {
  struct Case {
    int gameId;
    std::string extra;  // further local lines
    const char* request;
    const char* router;
  } cases[] = {
      {31, "", "http: GET /adsystem/score_31.html -> 200 OK", "10.9.9.9:7100"},
      {-3, "", "http: GET /adsystem/score_-3.html -> 200 OK", "10.3.3.3:7000"},
      {31, "+URL_ADDR=\n", "http: GET /adsystem/score_31.html -> 200 OK", "10.9.9.9:7100"},  // empty = missing
      {31, "+GetDefaultIniFromInternet=2\n", "http: GET /adsystem/score_31.html -> 200 OK", "10.9.9.9:7100"},
  };
  for (const Case& c : cases) {
    // The journal grows through all the cases, so each case counts from its own starting size.
    size_t before = Requests().size();
    Run(c.gameId, kLocal + c.extra);
    std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.gameId << c.extra;
    EXPECT_EQ(requests.back(), c.request);
    EXPECT_EQ(Router(), c.router) << c.gameId << c.extra;
    EXPECT_FALSE(FileExists(tempFile_));
  }
  // A successful download writes nothing to the log.
  EXPECT_EQ(Log(), "");
}

TEST_F(ConfigDownloadTest, OnlyTheRouterKeysOfTheFileAreTaken) {
  Run(32, kLocal + UrlAddr(host_) + "+Other=local\n");
  EXPECT_EQ(Router(), "10.2.2.2:7000") << "the file lacks the port: the local one stays";
  std::string other, unrelated;
  // Keys are matched without regard to case: the local "+Other" is found as "other", just as the
  // page's "+ROUTERIP" replaced RouterIP.
  EXPECT_TRUE(ProcessConfig().GetString("other", other));
  EXPECT_EQ(other, "local");
  EXPECT_FALSE(ProcessConfig().GetString("UnrelatedKey", unrelated));
  EXPECT_FALSE(FileExists(tempFile_));
}

TEST_F(ConfigDownloadTest, ErrorPageChangesNothing) {
  // No page is scripted for 404, so the service answers with its error page. The step treats that
  // as a finished download that holds no router keys, hence the empty log.
  Run(404, kLocal);
  std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "http: GET /adsystem/score_404.html -> 404 Not Found");
  EXPECT_EQ(Router(), "10.0.0.1:7000");
  EXPECT_FALSE(FileExists(tempFile_)) << "the error page was stored and then deleted";
  EXPECT_EQ(Log(), "");
}

TEST_F(ConfigDownloadTest, UnreachableServerKeepsTheLocalValues) {
  uint16_t closed = score_service::ClosedLoopbackPort();
  ASSERT_NE(closed, 0);
  // The address in the local text takes precedence over the host set in SetUp, so the running
  // service is not asked.
  Run(31, kLocal + UrlAddr("http://127.0.0.1:" + std::to_string(closed)));
  // The line of its own beside it says where and why (12029: WinINet could not connect).
  EXPECT_EQ(Log(), "Can't get ini file from Internet!\r\nConfiguration download from http://127.0.0.1:" +
                       std::to_string(closed) +
                       "/adsystem/score_31.html failed opening the address (system error 12029)\r\n");
  EXPECT_EQ(Router(), "10.0.0.1:7000");
  EXPECT_FALSE(FileExists(tempFile_));
}

TEST_F(ConfigDownloadTest, ReadOnlyTemporaryFileMakesTheDownloadFail) {
  // The old file names a router of its own, so reading it after the failed download would show up
  // as 10.7.7.7.
  WriteFile(tempFile_, "+RouterIP=10.7.7.7\n");
  ASSERT_TRUE(SetFileAttributesA(tempFile_.c_str(), FILE_ATTRIBUTE_READONLY));
  Run(31, kLocal);
  // System error 5 is access denied, caused by the read-only attribute.
  EXPECT_EQ(Log(), "Can't get ini file from Internet!\r\nConfiguration download from " + host_ +
                       "/adsystem/score_31.html failed creating the local file (system error 5)\r\n");
  EXPECT_EQ(Router(), "10.0.0.1:7000");
  EXPECT_EQ(ReadFile(tempFile_), "+RouterIP=10.7.7.7\n") << "the file left behind is not ours to change";
  // DeleteFileA refuses a read-only file, so the attribute has to go first; a file left here would
  // also make later downloads fail.
  SetFileAttributesA(tempFile_.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(tempFile_.c_str());
}
