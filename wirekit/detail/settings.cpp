/*
 * Both accessors return the same function-local record, built on first use, so a write shows
 * through CurrentSettings at once.
 */
#include "detail/settings.h"

namespace wirekit {
namespace detail {

namespace {

Settings& Record() {
  static Settings settings;
  return settings;
}

}  // namespace

const Settings& CurrentSettings() { return Record(); }

Settings& WritableSettings() { return Record(); }

}  // namespace detail
}  // namespace wirekit
