// The player's message boxes as they appear on the screen: no owner, GBK texts, their icons.
#include <string>
#include <thread>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"
#include "session/notice_box.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// The icon control of the system's message box.
constexpr int kBoxIconId = 0x0440;

struct ScreenBox {
  std::wstring text;
  bool owned = true;
  bool iconShown = false;
};

// Finds the box by its title, reads it and dismisses it; false when none appeared in time.
bool ReadAndDismissBox(const wchar_t* title, ScreenBox* box) {
  for (int tries = 0; tries < 250; ++tries) {
    HWND window = FindWindowW(nullptr, title);
    if (window && IsWindowVisible(window)) {  // shown only once its set-up is complete
      wchar_t text[256] = {0};
      GetDlgItemTextW(window, 0xFFFF, text, 256);
      box->text = text;
      box->owned = GetWindow(window, GW_OWNER) != nullptr;
      HWND icon = GetDlgItem(window, kBoxIconId);
      box->iconShown = icon && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
      PostMessageW(window, WM_COMMAND, IDOK, 0);
      return true;
    }
    Sleep(20);  // polling the screen: the box gives no other sign that it is up
  }
  return false;
}

class NoticeBoxScreenTest : public ProtocolTest {
 protected:
  ScopedSetting<NoticeBoxFn> systemBox_{&Settings::noticeBox, nullptr};
};

}  // namespace

TEST_F(NoticeBoxScreenTest, RefusedLoginShowsAStopBoxWithoutOwner) {
  TestPeer peer;
  peer.Receive(22).Send(AckReply(kLoginPacket, 6)).Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  bool result = true;
  std::thread exchange([&] {
    Acknowledgement ack = RegisterUser(connection, 1, 2, "alice", "pw");
    Tell(ack.notice);
    result = ack.Accepted();
  });
  ScreenBox box;
  bool shown = ReadAndDismissBox(L"错误", &box);
  exchange.join();
  ASSERT_TRUE(shown) << "no box titled 错误 appeared";
  EXPECT_EQ(box.text, L"该用户已经登录，请您使用其他帐号登录...");
  EXPECT_FALSE(box.owned);
  EXPECT_TRUE(box.iconShown);
  EXPECT_FALSE(result);
}

TEST_F(NoticeBoxScreenTest, RegistrationReplyOfAnotherTypeShowsANoticeWithoutIcon) {
  TestPeer peer;
  peer.Receive(kRegistrationLength).Send(AckReply(kUploadPacket, 1)).Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  std::thread exchange([&] { Tell(UserReg(connection, 1, 2, "n", "p", "e").notice); });
  ScreenBox box;
  bool shown = ReadAndDismissBox(L"提示", &box);
  exchange.join();
  ASSERT_TRUE(shown) << "no box titled 提示 appeared";
  EXPECT_EQ(box.text, L"数据错误...请稍候再试！");
  EXPECT_FALSE(box.owned);
  EXPECT_FALSE(box.iconShown);
}
