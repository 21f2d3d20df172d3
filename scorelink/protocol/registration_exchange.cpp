// UserReg: the registration of a new account on a front-end server.
#include <windows.h>

#include "api/session_state.h"
#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/notice_box.h"
#include "protocol/service_messages.h"

namespace scorelink {
namespace {

const char kTimeoutText[] = "注册超时...请稍候再试！";
const char kBadDataText[] = "数据错误...请稍候再试！";
const char kNoticeTitle[] = "提示";
const char kErrorTitle[] = "错误";

struct RegistrationAck {
  int code;
  const char* logLine;  // nullptr: none
  const char* boxText;
};

const RegistrationAck kRegistrationAcks[] = {
    {2, nullptr, "用户名或E-Mail已经存在，无法注册！"},
    {6, nullptr, "用户已经登陆！"},
    {3, "\tUnexpected error!\n", "未知错误，无法注册！"},
};

void OnRegistered(const std::string& name) {
  ScoreSessionState& session = Session();
  session.SetAccountName(name.c_str());
  session.registered = true;
  session.loggedIn = true;
}

bool OnRegistrationAck(int ack, const std::string& name) {
  WriteLog("UserRegResult:\n");
  if (ack == 1) {
    OnRegistered(name);
    return true;
  }
  for (const RegistrationAck& known : kRegistrationAcks) {
    if (known.code != ack) continue;
    if (known.logLine) WriteLog("%s", known.logLine);
    ShowNoticeBox(known.boxText, kErrorTitle, MB_ICONSTOP);
    return false;
  }
  WriteLog("    Error on UserReg: ACK=%d\n", ack);
  ShowNoticeBox(kTimeoutText, kNoticeTitle, MB_OK);
  return false;
}

}  // namespace

bool UserReg(ServiceConnection& connection, uint32_t routerValue, int32_t gameId) {
  const ScoreSessionState& session = Session();
  const std::string name = session.regName;
  std::string request = RegistrationRequest(routerValue, gameId, name, session.regPassword, session.regEmail);
  if (request.empty()) {
    WriteLog("UserReg: a text does not fit its field (name %u, password %u, e-mail %u bytes at most), not sent\n",
             static_cast<unsigned>(kMaxRegNameText), static_cast<unsigned>(kMaxRegPasswordText),
             static_cast<unsigned>(kMaxRegEmailText));
    return false;
  }
  SendRequest(connection, request);
  Reply reply = AwaitReply(connection, kRegistrationPacket);
  switch (reply.outcome) {
    case ReplyOutcome::kNoReply:
      WriteLog("UserReg:wait for UserReg Recv Packet error\n");
      ShowNoticeBox(kTimeoutText, kNoticeTitle, MB_OK);
      return false;
    case ReplyOutcome::kWrongType:
      WriteLog("UserReg:wait for UserReg Recv Packet type error:%d\n", reply.type);
      ShowNoticeBox(kBadDataText, kNoticeTitle, MB_OK);
      return false;
    case ReplyOutcome::kTooShort:
      WriteLog("UserReg:wait for UserReg Recv Packet too short:%d\n", reply.length);
      ShowNoticeBox(kBadDataText, kNoticeTitle, MB_OK);
      return false;
    case ReplyOutcome::kAck:
      break;
  }
  return OnRegistrationAck(reply.ack, name);
}

}  // namespace scorelink
