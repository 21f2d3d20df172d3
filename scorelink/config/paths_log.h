// Module folder, data root folder and the per-game log file.
#pragma once

#include <string>

namespace scorelink {

// Folder of the game's executable (not of this DLL), without a trailing backslash.
// Recomputed and stored on every call; other code reads ModuleFolder().
const std::string& GetModuleFolder();
const std::string& ModuleFolder();

// Program-files folder + "\Tolvane", determined once per process.
const std::string& GetRootFolder();

// Root folder built from a program-files path; an empty path stands for "c:\".
std::string ComposeRootFolder(const std::string& programFiles);

// Opens (creating or truncating) the log file of that name in the module folder, replacing the
// file that was open. A file that cannot be opened switches logging off.
void OpenLogFile(const char* fileName);

// printf-style; the message (at most 1023 characters) is appended unchanged and flushed.
// Whole messages are serialised across threads.
void WriteLog(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// One diagnostic line of the library's own (the format ends in "\n"): written as WriteLog
// writes, but on a line of its own when the text before it did not end its line.
void WriteLogLine(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

}  // namespace scorelink
