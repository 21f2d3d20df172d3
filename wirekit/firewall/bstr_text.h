// An ANSI text as the platform's counted wide string, for the length of one call.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace wirekit {
namespace detail {

class BstrText {
 public:
  // Null (and false) when the text is null or cannot be converted.
  explicit BstrText(const char* ansi);
  ~BstrText() { Free(); }
  BstrText(const BstrText&) = delete;
  BstrText& operator=(const BstrText&) = delete;

  BSTR Get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }
  void Free();

 private:
  BSTR text_ = nullptr;
};

}  // namespace detail
}  // namespace wirekit
