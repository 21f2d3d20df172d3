// RegisterUser: the login on a front-end server.
#include <windows.h>

#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"

namespace scorelink {
namespace {

const char kErrorTitle[] = "错误";

// LookUp scans for the first row with the received code, so row order is free but a repeated code
// would never be reached. The empty notice of code 1 has a null text, which means no box.
const AckRow kLoginAcks[] = {
    {1, "    Register user successfully!\n", {}},
    {2, "    Username or password error!\n", {"用户名称或用户口令不正确，请重新输入...", kErrorTitle, MB_ICONSTOP}},
    {6, "\tUsername already logged!\n", {"该用户已经登录，请您使用其他帐号登录...", kErrorTitle, MB_ICONSTOP}},
    {3, "\tUnexpected error!\n", {"未知错误，无法登录！", kErrorTitle, MB_ICONSTOP}},
};

// Filled by position, so the order must follow ExchangeTexts. The first two empty notices are for
// no reply and a bad reply, the last for an unknown code: those outcomes are logged without a box.
const ExchangeTexts kLoginTexts = {
    kLoginPacket,
    "RegisterUser : wait for packet error\n",
    "RegisterUser : packet type error: %d\n",
    "RegisterUser : packet too short: %d\n",
    {},
    {},
    "OnRegisterUserResult:\n",
    kLoginAcks,
    sizeof kLoginAcks / sizeof kLoginAcks[0],
    "    Error on registering: ACK=%d\n",
    {},
};

}  // namespace

Acknowledgement RegisterUser(ServiceConnection& connection, uint32_t routerValue, int32_t gameId,
                             const std::string& name, const std::string& password, const WaitLimit& limit) {
  std::string request = LoginRequest(routerValue, gameId, name, password);
  // An empty request stops the login before the connection is used; the default result has
  // received = false, so Accepted() is false.
  if (request.empty()) {
    WriteLog("RegisterUser: account name or password longer than %u bytes, not sent\n",
             static_cast<unsigned>(kMaxLoginText));
    return {};
  }
  // The log text carries the name but not the password.
  return RunExchange(connection, request, "RegisterUser: " + name + "\n", kLoginTexts, limit);
}

}  // namespace scorelink
