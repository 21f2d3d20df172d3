#pragma once

namespace scorelink {
// Constant GBK text of a result code; unknown codes share one text.
const char* ResultText(int code);
}  // namespace scorelink
