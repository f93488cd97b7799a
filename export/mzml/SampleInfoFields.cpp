#include "export/mzml/SampleInfoFields.h"

#include "host/SampleInfoFields.h"

namespace Norv::Pevo::Export::Mzml {

std::optional<std::vector<SampleInfoField>> ReadSampleInfoFields(
    std::span<const std::uint8_t> arrBytes) {
    const SampleInfoDocument doc = ReadSampleInfoDocument(arrBytes);
    if (!doc.bWellFormed || doc.bDocumentType) return std::nullopt;
    std::vector<SampleInfoField> arrFields;
    // The open elements from the root down: each one's path and text, given when it closes.
    std::vector<std::pair<std::string, std::string>> arrOpen;
    const auto closeTo = [&](std::size_t nDepth) {
        while (arrOpen.size() > nDepth) {
            auto& [sPath, sText] = arrOpen.back();
            if (!sText.empty()) arrFields.push_back({std::move(sPath), std::move(sText)});
            arrOpen.pop_back();
        }
    };
    for (const SampleInfoElement& element : doc.arrElements) {
        closeTo(element.nDepth);
        const std::string sName = QualifiedName(element.sPrefix, element.sName);
        // Named below the root ("Injection/Volume"); the root by its own name.
        std::string sPath = element.nDepth < 2 ? sName : arrOpen.back().first + "/" + sName;
        for (const auto& [sPrefix, sUri] : element.arrNamespaces) {
            arrFields.push_back(
                {sPath + "@" + (sPrefix.empty() ? "xmlns" : "xmlns:" + sPrefix), sUri});
        }
        for (const SampleInfoAttribute& attribute : element.arrAttributes) {
            arrFields.push_back({sPath + "@" + QualifiedName(attribute.sPrefix, attribute.sName),
                                 attribute.sValue});
        }
        arrOpen.emplace_back(std::move(sPath), element.sText);
    }
    closeTo(0);
    return arrFields;
}

}  // namespace Norv::Pevo::Export::Mzml
