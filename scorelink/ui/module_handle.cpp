/*
 * Looks up the module by the address of its own function, once, and keeps the handle.
 */
#include "ui/module_handle.h"

namespace scorelink {

HINSTANCE ThisModule() {
  static HMODULE module = nullptr;
  if (!module) {
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  }
  return module;
}

}  // namespace scorelink
