// RegisterUser: the login on a front-end server.
#include <windows.h>

#include "api/session_state.h"
#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/notice_box.h"
#include "protocol/service_messages.h"

namespace scorelink {
namespace {

struct LoginAck {
  int code;
  const char* logLine;
  const char* boxText;  // nullptr: no box
};

const LoginAck kLoginAcks[] = {
    {1, "    Register user successfully!\n", nullptr},
    {2, "    Username or password error!\n", "用户名称或用户口令不正确，请重新输入..."},
    {6, "\tUsername already logged!\n", "该用户已经登录，请您使用其他帐号登录..."},
    {3, "\tUnexpected error!\n", "未知错误，无法登录！"},
};

bool OnLoginAck(int ack, const std::string& name) {
  WriteLog("OnRegisterUserResult:\n");
  for (const LoginAck& known : kLoginAcks) {
    if (known.code != ack) continue;
    WriteLog("%s", known.logLine);
    if (known.boxText) ShowNoticeBox(known.boxText, "错误", MB_ICONSTOP);
    Session().SetAccountName(name.c_str());
    return ack == 1;
  }
  WriteLog("    Error on registering: ACK=%d\n", ack);
  return false;
}

}  // namespace

bool RegisterUser(ServiceConnection& connection, uint32_t routerValue, int32_t gameId) {
  const std::string name = Session().loginName;
  std::string request = LoginRequest(routerValue, gameId, name, Session().loginPassword);
  if (request.empty()) {
    WriteLog("RegisterUser: account name or password longer than %u bytes, not sent\n",
             static_cast<unsigned>(kMaxLoginText));
    return false;
  }
  SendRequest(connection, request);
  WriteLog("RegisterUser: %s\n", name.c_str());
  Reply reply = AwaitReply(connection, kLoginPacket);
  switch (reply.outcome) {
    case ReplyOutcome::kNoReply:
      WriteLog("RegisterUser : wait for packet error\n");
      return false;
    case ReplyOutcome::kWrongType:
      WriteLog("RegisterUser : packet type error: %d\n", reply.type);
      return false;
    case ReplyOutcome::kTooShort:
      WriteLog("RegisterUser : packet too short: %d\n", reply.length);
      return false;
    case ReplyOutcome::kAck:
      break;
  }
  return OnLoginAck(reply.ack, name);
}

}  // namespace scorelink
