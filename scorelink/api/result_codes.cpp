// Texts are written in UTF-8 here and compiled to GBK (code page 936).
#include "api/result_codes.h"

namespace scorelink {
namespace {
const char* const kTexts[] = {
    "没有错误",          // 0
    "程序已经运行",      // 1
    "无法连接到服务器",  // 2
    "游戏需要重新启动",  // 3
    "内部错误",          // 4
    "退出程序",          // 5
};
const char kUnknown[] = "无法识别的错误";
}  // namespace

const char* ResultText(int code) {
  unsigned index = static_cast<unsigned>(code);  // negative codes fall outside the table
  return index < sizeof kTexts / sizeof kTexts[0] ? kTexts[index] : kUnknown;
}

}  // namespace scorelink
