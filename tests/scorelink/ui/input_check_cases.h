// The login window's input checks as a player meets them, one table per form, in the order the
// window makes them: the same for the native page and the browser's page, which both hand the
// typed texts to the same checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class LoginPlayer;

struct LoginCase {
  std::wstring name, password;
  const wchar_t* warning;  // nullptr: accepted
};

struct RegistrationCase {
  std::wstring name, password, confirmation, email;
  const wchar_t* warning;  // nullptr: accepted
};

inline const std::vector<LoginCase>& LoginCases() {
  static const std::vector<LoginCase> cases = {
      {L"", L"pw", L"登录帐号不能为空，请您重新输入..."},
      {L"", L"", L"登录帐号不能为空，请您重新输入..."},
      {L"abcd", L"pw", L"用户名长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"abcdefghijklmnopq", L"pw", L"用户名长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"两个", L"pw", L"用户名长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"abcde", L"", L"登录密码不能为空，请您重新输入..."},
      {L"abcde", std::wstring(256, L'p'), L"登录密码长度不能超过255个字符，请重新输入！"},
      {L"abcde", L"x", nullptr},
      {L"abcdefghijklmnop", L"pw", nullptr},
      {L"三个字", L"密码", nullptr},
      {L"abcde", std::wstring(255, L'p'), nullptr},
  };
  return cases;
}

inline const std::vector<RegistrationCase>& RegistrationCases() {
  static const std::vector<RegistrationCase> cases = {
      {L"", L"secret", L"secret", L"a@b.c", L"用户名不能为空，请重新输入！"},
      {L"abcd", L"secret", L"secret", L"a@b.c", L"用户名长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"abcdefghijklmnopq", L"secret", L"secret", L"a@b.c", L"用户名长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"player", L"", L"", L"a@b.c", L"密码不能为空，请重新输入！"},
      {L"player", L"abcd", L"abcd", L"a@b.c", L"密码长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"player", L"abcdefghijklmnopq", L"abcdefghijklmnopq", L"a@b.c",
       L"密码长度要大于4个字符，小于16个字符，请重新输入！"},
      {L"player", L"secret", L"secreT", L"", L"两次密码不相符，请重新输入！"},
      {L"player", L"secret", L"", L"a@b.c", L"两次密码不相符，请重新输入！"},
      {L"player", L"secret", L"secret", L"", L"E-Mail不能为空，请重新输入！"},
      {L"player", L"secret", L"secret", std::wstring(64, L'e'), L"E-Mail长度不能超过63个字符，请重新输入！"},
      {L"三个字", L"abcdefghijklmnop", L"abcdefghijklmnop", std::wstring(63, L'e'), nullptr},
      {L"三个字", L"abcdefghijklmnop", L"abcdefghijklmnop", L"玩家@例子.中国", nullptr},
  };
  return cases;
}

// A form of whichever page shows it: typing into its fields (numbered in the order of the table's
// texts) and submitting it.
struct Form {
  std::function<void(int field, const std::wstring& text)> type;
  std::function<void()> submit;
};

// Runs a table through a form as a player would: each case typed and submitted, then either its
// warning box (and no request signalled) or the typed texts in the record with the form's request
// signalled; `boxes` reads the message boxes from the screen.
void CheckLoginForm(const Form& form, LoginPlayer& boxes);
void CheckRegistrationForm(const Form& form, LoginPlayer& boxes);

}  // namespace testing_support
