// What the login window accepts from the player before a request goes to the worker. Texts are
// bytes of the system's ANSI code page, counted as bytes.
#pragma once

#include <string>

namespace scorelink {

struct LoginForm {
  std::string name;
  std::string password;
};

struct RegistrationForm {
  std::string name;
  std::string password;
  std::string confirmation;
  std::string email;
};

// The message of the first check that fails, or nullptr when the form may be sent.
const char* CheckLogin(const LoginForm& form);
const char* CheckRegistration(const RegistrationForm& form);

}  // namespace scorelink
