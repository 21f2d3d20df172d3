/*
 * Drives a login or registration form through its table using the caller's type and submit
 * functions, so the page behind them does not matter. Each case ends in a warning box or in a
 * signalled request whose texts are compared with the session record. Request events must be
 * unsignalled at the start.
 */
#include "input_check_cases.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include "session/session_state.h"
#include "login_player.h"

namespace testing_support {
namespace {

using scorelink::RequestEvent;
using scorelink::Session;

bool Signalled(RequestEvent which, DWORD timeoutMs = 0) {
  return WaitForSingleObject(Session().requestEvents[which], timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace

void CheckLoginForm(const Form& form, LoginPlayer& boxes) {
  for (const LoginCase& c : LoginCases()) {
    SCOPED_TRACE(ToGbk(c.name) + " / " + std::to_string(c.password.size()));
    form.type(0, c.name);
    form.type(1, c.password);
    form.submit();
    if (c.warning) {
      EXPECT_EQ(boxes.TakeWarning(), c.warning);
      // Looked at only after the box was taken, when the submit has already reached its check.
      EXPECT_FALSE(Signalled(scorelink::kLoginEvent)) << "nothing is signalled after a failed check";
      continue;
    }
    // The click is handled on another thread, hence the wait; a timeout leaves this function, and
    // the caller goes on to close the window.
    ASSERT_TRUE(Signalled(scorelink::kLoginEvent, 3000));
    // Compared as GBK bytes: the three characters of 三个字 are six bytes.
    EXPECT_EQ(Session().loginName, ToGbk(c.name));
    EXPECT_EQ(Session().loginPassword, ToGbk(c.password));
    EXPECT_FALSE(boxes.WarningShown());
    ResetEvent(Session().requestEvents[scorelink::kLoginEvent]);
  }
  EXPECT_FALSE(Signalled(scorelink::kRegisterEvent));
}

void CheckRegistrationForm(const Form& form, LoginPlayer& boxes) {
  for (const RegistrationCase& c : RegistrationCases()) {
    SCOPED_TRACE(ToGbk(c.name) + " / " + ToGbk(c.password) + " / " + ToGbk(c.confirmation) + " / " + ToGbk(c.email));
    form.type(0, c.name);
    form.type(1, c.password);
    form.type(2, c.confirmation);
    form.type(3, c.email);
    form.submit();
    if (c.warning) {
      EXPECT_EQ(boxes.TakeWarning(), c.warning);
      EXPECT_FALSE(Signalled(scorelink::kRegisterEvent));
      continue;
    }
    ASSERT_TRUE(Signalled(scorelink::kRegisterEvent, 3000));
    EXPECT_EQ(Session().regName, ToGbk(c.name));
    EXPECT_EQ(Session().regPassword, ToGbk(c.password));
    EXPECT_EQ(Session().regEmail, ToGbk(c.email));
    // Cleared so that the next case cannot pass on this one's signal.
    ResetEvent(Session().requestEvents[scorelink::kRegisterEvent]);
  }
  EXPECT_FALSE(Signalled(scorelink::kLoginEvent));
}

}  // namespace testing_support
