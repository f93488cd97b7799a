/*
 * Streams an XML file from an open ReadOnlyFile through XmlPullReader and picks out two optional
 * numbers in a single forward scan.
 */
#include "analysis/KwsOffsets.h"

#include <fmt/format.h>

#include "analysis/Analysis.h"
#include "analysis/FileChecks.h"
#include "analysis/XmlPullReader.h"
#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2 {

KwsOffsets ReadKwsOffsets(const std::string& sKwsPath) {
    KwsOffsets offsets;
    ReadOnlyFile file(sKwsPath);
    // The source holds `file` by reference, so `file` is declared first and outlives the reader.
    XmlPullReader reader(
        [&file](std::uint8_t* pDest, std::size_t cb) { return file.Read(pDest, cb); }, sKwsPath);
    if (!reader.ReadToFollowing(Analysis::s_KwsNodeSystemTimeInfo)) return offsets;

    auto readValue = [&](std::string_view sNode, std::optional<double>& dTarget) {
        if (reader.Name() != sNode) return;
        const std::optional<std::string> sValue = reader.Attribute(Analysis::s_KwsAttrValue);
        // Without the attribute the target stays as it was and the scan goes on; an empty one has
        // no digits and raises below.
        if (!sValue) return;
        const std::optional<double> dValue = ParseXmlSchemaDouble(*sValue);
        if (!dValue) {
            throw XmlFormatError(fmt::format("{0}: the {1} value \"{2}\" of {3} is not a number",
                                             sKwsPath, Analysis::s_KwsAttrValue, *sValue, sNode));
        }
        dTarget = *dValue;
    };
    // The values are tested before Read, so once both are held, a fault further on in the document
    // is not raised.
    while (!(offsets.dLc2 && offsets.dMs) && reader.Read()) {
        if (!reader.IsElement()) continue;
        readValue(Analysis::s_KwsNodeOffsetLC2, offsets.dLc2);
        readValue(Analysis::s_KwsNodeOffsetMS, offsets.dMs);
    }
    return offsets;
}

}  // namespace Norv::Pevo::Lc::DuzU2
