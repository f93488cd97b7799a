#include "export/io/FileSystemMessage.h"

#include <string_view>

namespace Norv::Pevo::Export {

std::string FileSystemMessage(const std::filesystem::filesystem_error& error) {
    std::string sText = error.what();
    constexpr std::string_view sPrefix = "filesystem error: ";
    if (sText.starts_with(sPrefix)) sText.erase(0, sPrefix.size());
    // The library appends " [path1]" and " [path2]"; they go in front instead.
    for (const auto* pPath : {&error.path2(), &error.path1()}) {
        const std::string sTail = " [" + pPath->string() + "]";
        if (!pPath->empty() && sText.ends_with(sTail)) sText.erase(sText.size() - sTail.size());
    }
    std::string sPaths = error.path1().string();
    if (!error.path2().empty()) sPaths += (sPaths.empty() ? "" : ", ") + error.path2().string();
    return sPaths.empty() ? sText : sPaths + ": " + sText;
}

}  // namespace Norv::Pevo::Export
