// One setting of the library changed for as long as the guard lives: the old value comes back
// however the test ends, so that a failing assertion cannot leave a shrunk bound in place.
#pragma once

#include <utility>

#include "detail/settings.h"

namespace wirekit_test {

template <class T>
class ScopedSetting {
 public:
  ScopedSetting(T wirekit::detail::Settings::*field, T value)
      : field_(field), old_(wirekit::detail::SetSetting(field, std::move(value))) {}
  ~ScopedSetting() { wirekit::detail::SetSetting(field_, std::move(old_)); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  T wirekit::detail::Settings::*field_;
  T old_;
};

}  // namespace wirekit_test
