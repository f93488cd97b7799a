// SampleName: the name of the sample, from the bytes of an acquisition's sampleinfo.xml: the
// text of its first <SampleName> element, whitespace trimmed.
//
// The document is read by host/SampleInfoFields.h: network access off, no entities expanded, no
// document type declaration accepted; a document that cannot be read has no name (a picture then
// says only which file it shows). Stateless; safe from any thread.
//
//   std::optional<std::string> sName = SampleName::From(analysis.SampleInfo());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Pevo::Plot {

class SampleName {
public:
    static std::optional<std::string> From(const std::vector<std::uint8_t>& arrBytes);
};

}  // namespace Norv::Pevo::Plot
