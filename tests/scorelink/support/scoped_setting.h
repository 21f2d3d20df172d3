// One setting of the library changed for as long as the guard lives: the old value comes back
// however the test ends, so that a failing assertion cannot leave a shrunk bound in place.
#pragma once

#include <utility>

#include "config/settings.h"

namespace testing_support {

template <class T>
class ScopedSetting {
 public:
  ScopedSetting(T scorelink::Settings::*field, T value)
      : field_(field), old_(scorelink::SetSetting(field, std::move(value))) {}
  ~ScopedSetting() { scorelink::SetSetting(field_, std::move(old_)); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  T scorelink::Settings::*field_;
  T old_;
};

}  // namespace testing_support
