/*
 * Builds file names from trace declarations; TraceFileName puts FileNameSlug's result after the
 * zero-padded id.
 */
#include "export/format/ExportFileNames.h"

#include <fmt/format.h>

#include <algorithm>

namespace Norv::Pevo::Export {

std::string FileNameSlug(std::string_view sDescription) {
    std::string sSlug;
    // Bytes other than ASCII letters and digits act as separators, and a run of them leaves one
    // dash: "DAD signal 254 nm (4 nm)" gives "dad-signal-254-nm-4-nm".
    for (const char c : sDescription) {
        const bool bLetter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (bLetter)
            sSlug += c;
        else if (c >= 'A' && c <= 'Z')
            sSlug += static_cast<char>(c - 'A' + 'a');
        else if (!sSlug.empty() && sSlug.back() != '-')
            sSlug += '-';
    }
    while (!sSlug.empty() && sSlug.back() == '-') sSlug.pop_back();
    return sSlug.empty() ? "trace" : sSlug;
}

std::string TraceFileName(const Lc::ITraceDeclaration& decl, std::size_t nTraces,
                          std::string_view sExtension) {
    // The width follows the count: 13 traces give two digits, 100 give three.
    const int iDigits = std::max<int>(2, static_cast<int>(std::to_string(nTraces).size()));
    return fmt::format("trace-{:0{}}-{}.{}", decl.TraceId(), iDigits,
                       FileNameSlug(decl.Description()), sExtension);
}

}  // namespace Norv::Pevo::Export
