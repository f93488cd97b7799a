// FileSystemMessage: a std::filesystem error worded as every other message of the command and
// the Python package: the path first, then what failed and the system's reason. The library's
// "filesystem error: cannot create directories: Permission denied [ro/out]" becomes
// "ro/out: cannot create directories: Permission denied". Stateless; callable from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace Norv::Pevo::Export {

std::string FileSystemMessage(const std::filesystem::filesystem_error& error);

}  // namespace Norv::Pevo::Export
