#include "ui/input_checks.h"

namespace scorelink {
namespace {

// Names and registration passwords: 5 to 16 bytes.
bool LengthOutOfRange(const std::string& text) { return text.size() < 5 || text.size() > 16; }

// The login request carries the password in a 256-byte buffer with its NUL, the registration
// record the e-mail in 64 bytes: longer texts would be cut or overrun on the way out.
constexpr size_t kMaxLoginPassword = 255;
constexpr size_t kMaxEmail = 63;

const char kNameLength[] = "用户名长度要大于4个字符，小于16个字符，请重新输入！";

}  // namespace

const char* CheckLogin(const LoginForm& form) {
  if (form.name.empty()) return "登录帐号不能为空，请您重新输入...";
  if (LengthOutOfRange(form.name)) return kNameLength;
  if (form.password.empty()) return "登录密码不能为空，请您重新输入...";
  if (form.password.size() > kMaxLoginPassword) return "登录密码长度不能超过255个字符，请重新输入！";
  return nullptr;
}

const char* CheckRegistration(const RegistrationForm& form) {
  if (form.name.empty()) return "用户名不能为空，请重新输入！";
  if (LengthOutOfRange(form.name)) return kNameLength;
  if (form.password.empty()) return "密码不能为空，请重新输入！";
  if (LengthOutOfRange(form.password)) return "密码长度要大于4个字符，小于16个字符，请重新输入！";
  if (form.password != form.confirmation) return "两次密码不相符，请重新输入！";
  if (form.email.empty()) return "E-Mail不能为空，请重新输入！";
  if (form.email.size() > kMaxEmail) return "E-Mail长度不能超过63个字符，请重新输入！";
  return nullptr;
}

}  // namespace scorelink
