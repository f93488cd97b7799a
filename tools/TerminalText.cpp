#include "tools/TerminalText.h"

#include <fmt/format.h>

#include "host/Utf8.h"

namespace Norv::Pevo::Tools {
namespace {

void AppendControl(std::string& sOut, unsigned char c) {
    switch (c) {
        case '\n':
            sOut += "\\n";
            return;
        case '\r':
            sOut += "\\r";
            return;
        case '\t':
            sOut += "\\t";
            return;
        default:
            sOut += fmt::format("\\x{:02x}", c);
    }
}

}  // namespace

std::string EscapeForTerminal(std::string_view sText) {
    std::string sOut;
    sOut.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size();) {
        const std::size_t n = Export::Utf8SequenceLength(sText, i);
        const auto c = static_cast<unsigned char>(sText[i]);
        if (n == 0) {
            sOut += fmt::format("\\x{:02x}", c);
            ++i;
        } else if (n == 1) {
            if (c < 0x20 || c == 0x7F)
                AppendControl(sOut, c);
            else if (c == '\\')
                sOut += "\\\\";
            else
                sOut += static_cast<char>(c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(sText[i + 1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls (CSI among them).
            sOut += fmt::format("\\u{:04x}", static_cast<unsigned char>(sText[i + 1]));
            i += 2;
        } else {
            sOut.append(sText.substr(i, n));
            i += n;
        }
    }
    return sOut;
}

}  // namespace Norv::Pevo::Tools
