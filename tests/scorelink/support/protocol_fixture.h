// Shared set-up of the tests that talk to a scripted peer: Winsock, shrunk time bounds, a fresh
// log file beside the executable and a recorder in place of the message boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_state.h"
#include "config/paths_log.h"
#include "protocol/byte_codec.h"
#include "session/notice_box.h"
#include "protocol/service_connection.h"
#include "scoped_setting.h"
#include "test_files.h"
#include "test_peer.h"

namespace testing_support {

struct NoticeRecord {
  std::wstring text;
  std::wstring title;
  unsigned type;
};

inline std::vector<NoticeRecord>& Notices() {
  static std::vector<NoticeRecord> notices;
  return notices;
}

inline int RecordNotice(const char* text, const char* title, unsigned type) {
  Notices().push_back({FromGbk(text), FromGbk(title), type});
  return IDOK;
}

// The log with the step times of the library's own lines ("after 12 ms") as "after _ ms".
inline std::string MaskStepTimes(const std::string& log) {
  std::string out;
  size_t at = 0;
  for (size_t found; (found = log.find("after ", at)) != std::string::npos;) {
    size_t digits = found + 6, end = digits;
    while (end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
    bool time = end > digits && log.compare(end, 3, " ms") == 0;
    out += log.substr(at, digits - at) + (time ? "_" : "");
    at = time ? end : digits;
  }
  return out + log.substr(at);
}

// Bytes of a reply: length 6, type, acknowledgement.
inline std::string AckReply(unsigned char type, unsigned char ack) {
  return scorelink::U32LE(6) + std::string(1, static_cast<char>(type)) + std::string(1, static_cast<char>(ack));
}

class ProtocolTest : public ::testing::Test {
 protected:
  static constexpr DWORD kDeadlineMs = 400;
  static constexpr const char* kLogName = "protocol_test.log";

  void SetUp() override {
    StartWinsock();
    scorelink::GetModuleFolder();
    ResetLog();
    Notices().clear();
  }

  void ResetLog() { scorelink::OpenLogFile(kLogName); }
  std::string Log() { return WithoutCr(ReadFile(BesideExe(kLogName))); }

  ScopedSetting<unsigned> connectWait_{&scorelink::Settings::connectWaitMs, 1000u};
  ScopedSetting<unsigned> replyDeadline_{&scorelink::Settings::replyDeadlineMs, unsigned{kDeadlineMs}};
  ScopedSetting<unsigned> replyStep_{&scorelink::Settings::replyStepMs, 20u};
  ScopedSetting<scorelink::NoticeBoxFn> noticeBox_{&scorelink::Settings::noticeBox, RecordNotice};

  // A hidden window of its own class that receives the worker's status messages.
  static HWND MakeStatusWindow(WNDPROC procedure, const char* className) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  }

  // Starts the peer's script and connects `connection` to it.
  void Connect(TestPeer& peer, scorelink::ServiceConnection& connection) {
    peer.Start();
    ASSERT_TRUE(connection.Connect("127.0.0.1", peer.Port())) << connection.Socket().GetLastError();
  }
};

}  // namespace testing_support
