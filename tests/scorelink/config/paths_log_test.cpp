/*
 * Checks how the program's folders are formed and how the shared log file is written. The log is
 * one file for the whole process: opening a name truncates it and releases the file open before,
 * and the writing calls then go to it. The fixture relies on this to start each test with an empty
 * file and to let go of it at the end. The tests read the file back as bytes, so text-mode line
 * ends appear as CR LF.
 */
#include "config/paths_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "test_files.h"

using namespace scorelink;
using namespace testing_support;

TEST(Paths, ModuleFolderIsTheExecutablesFolder) {
  EXPECT_EQ(GetModuleFolder(), ExeFolder());
  EXPECT_EQ(ModuleFolder(), ExeFolder());
  // Without a trailing backslash, so whoever appends a file name has to add one.
  EXPECT_NE(ModuleFolder().back(), '\\');
}

// A backslash already at the end is not doubled, and an empty folder falls back to the root of
// drive C.
TEST(Paths, RootFolderComposition) {
  struct Case {
    const char* programFiles;
    const char* root;
  } cases[] = {
      {"C:\\Program Files", "C:\\Program Files\\Tolvane"},
      {"C:\\Program Files\\", "C:\\Program Files\\Tolvane"},
      {"", "c:\\Tolvane"},  // no shell folder library, or the query failed
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeRootFolder(c.programFiles), c.root) << c.programFiles;
  // This asks the system itself, so it holds only where Program Files is at its usual place on
  // drive C.
  EXPECT_EQ(GetRootFolder(), "C:\\Program Files\\Tolvane");
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetModuleFolder();
    DeleteFileA(path.c_str());
    OpenLogFile("log_test.log");
  }
  // The log has to be let go before the delete, since Windows does not delete a file that is held
  // open without delete sharing.
  void TearDown() override {
    OpenLogFile("log_test_closed.log");  // releases log_test.log
    DeleteFileA(path.c_str());
  }
  std::string path = BesideExe("log_test.log");
};

TEST_F(LogFileTest, WritesMessagesUnchangedWithTextModeLineEnds) {
  // The percent sign comes in through an argument and must reach the file as it is, not be
  // formatted again.
  WriteLog("Tolvane Root Folder: %s\n", "C:\\100%\\x");
  WriteLog("%s", "no line end, ");
  WriteLog("%d!", -3);
  EXPECT_EQ(ReadFile(path), "Tolvane Root Folder: C:\\100%\\x\r\nno line end, -3!");
}

TEST_F(LogFileTest, OwnLinesStartOnALineOfTheirOwn) {
  WriteLogLine("first %d\n", 1);                  // at the start of the file: nothing before it
  WriteLog("Can't get ini file from Internet!");  // a line that ends without a line end
  // The message before left its line open, so a line end is put in first; the next call finds the
  // line closed and adds none.
  WriteLogLine("own\n");
  WriteLogLine("next\n");
  WriteLog("joined ");
  WriteLog("as written\n");
  EXPECT_EQ(ReadFile(path), "first 1\r\nCan't get ini file from Internet!\r\nown\r\nnext\r\njoined as written\r\n");
  OpenLogFile("log_test.log");
  WriteLogLine("after reopening\n");
  EXPECT_EQ(ReadFile(path), "after reopening\r\n");
}

TEST_F(LogFileTest, LongMessageIsCutAt1023Characters) {
  std::string big(3000, 'x');
  WriteLog("%s", big.c_str());
  // The 3000 characters are cut to 1023, and no line end or mark is added in place of the rest.
  EXPECT_EQ(ReadFile(path), std::string(1023, 'x'));
}

TEST_F(LogFileTest, ReopeningTruncates) {
  WriteLog("first\n");
  OpenLogFile("log_test.log");
  WriteLog("second\n");
  EXPECT_EQ(ReadFile(path), "second\r\n");
}

TEST_F(LogFileTest, TwoThreadsNeverMixMessages) {
  auto writer = [](char tag) {
    // The tag is passed as eight separate characters, so a message broken into by the other thread
    // would show a mixed or shortened prefix.
    for (int i = 0; i < 2000; ++i) WriteLog("%c%c%c%c%c%c%c%c %d\n", tag, tag, tag, tag, tag, tag, tag, tag, i);
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  std::istringstream lines(ReadFile(path));
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // getline takes off only the LF, so the CR of the text-mode line end is still there and is
    // removed before the line is compared.
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    char tag = line[0];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << line;
    ASSERT_EQ(line.substr(0, 9), std::string(8, tag) + " ") << line;
    seen.insert(line);
  }
  EXPECT_EQ(count, 4000);
  // Tag and number make each message unique, so 4000 different lines out of 4000 mean that none
  // was lost or written twice.
  EXPECT_EQ(seen.size(), 4000u);
}

TEST(LogFileClosed, NothingOpenWritesNothing) {
  WriteLog("no file yet %d\n", 1);  // must not crash
  SUCCEED();
}
