// SampleInfoFields: the fields of a sampleinfo.xml document, for mzML's sample user parameters.
//
// A field is an element's own text, named by the path of element names below the document's
// root ("SampleName", "Injection/Volume"), or an attribute, named by its element's path, "@" and
// its name ("InjectionVolume@unit"); in document order. The document is parsed from memory with
// libxml2: nothing is loaded from the network or another file, entities are not expanded, and a
// document type declaration is refused (read by host/SampleInfoFields.h). Pure function, safe
// from any thread.
//
//   if (auto arrFields = ReadSampleInfoFields(bytes)) for (auto& field : *arrFields) ...
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Norv::Pevo::Export::Mzml {

struct SampleInfoField {
    std::string sName;   // UTF-8
    std::string sValue;  // UTF-8, surrounding whitespace removed
};

// The fields, or none when the bytes are not a well-formed XML document (or hold a document
// type declaration).
std::optional<std::vector<SampleInfoField>> ReadSampleInfoFields(
    std::span<const std::uint8_t> arrBytes);

}  // namespace Norv::Pevo::Export::Mzml
