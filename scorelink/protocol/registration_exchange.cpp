// UserReg: the registration of a new account on a front-end server.
#include <windows.h>

#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"

namespace scorelink {
namespace {

const Notice kTimeoutNotice = {"注册超时...请稍候再试！", "提示", MB_OK};
const Notice kBadDataNotice = {"数据错误...请稍候再试！", "提示", MB_OK};
const char kErrorTitle[] = "错误";

const AckRow kRegistrationAcks[] = {
    {1, nullptr, {}},
    {2, nullptr, {"用户名或E-Mail已经存在，无法注册！", kErrorTitle, MB_ICONSTOP}},
    {6, nullptr, {"用户已经登陆！", kErrorTitle, MB_ICONSTOP}},
    {3, "\tUnexpected error!\n", {"未知错误，无法注册！", kErrorTitle, MB_ICONSTOP}},
};

// Filled by position, so the entries must keep the member order of ExchangeTexts. The row count
// comes from the array itself, so a row added above is counted without a change here.
const ExchangeTexts kRegistrationTexts = {
    kRegistrationPacket,
    "UserReg:wait for UserReg Recv Packet error\n",
    "UserReg:wait for UserReg Recv Packet type error:%d\n",
    "UserReg:wait for UserReg Recv Packet too short:%d\n",
    kTimeoutNotice,
    kBadDataNotice,
    "UserRegResult:\n",
    kRegistrationAcks,
    sizeof kRegistrationAcks / sizeof kRegistrationAcks[0],
    "    Error on UserReg: ACK=%d\n",
    kTimeoutNotice,
};

}  // namespace

Acknowledgement UserReg(ServiceConnection& connection, uint32_t routerValue, int32_t gameId, const std::string& name,
                        const std::string& password, const std::string& email, const WaitLimit& limit) {
  std::string request = RegistrationRequest(routerValue, gameId, name, password, email);
  // RegistrationRequest returns an empty string only when a text is too long, since a built record
  // is always 141 bytes.
  if (request.empty()) {
    // Logs the limits, not the texts, so the password stays out of this line.
    WriteLog("UserReg: a text does not fit its field (name %u, password %u, e-mail %u bytes at most), not sent\n",
             static_cast<unsigned>(kMaxRegNameText), static_cast<unsigned>(kMaxRegPasswordText),
             static_cast<unsigned>(kMaxRegEmailText));
    // Nothing has gone out and the connection is untouched; the caller gets a default
    // Acknowledgement.
    return {};
  }
  return RunExchange(connection, request, std::string(), kRegistrationTexts, limit);
}

}  // namespace scorelink
