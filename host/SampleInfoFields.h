// SampleInfoFields: the elements of an acquisition's sampleinfo.xml, read once, safely, for every
// place that shows or writes the sample information (`duzu2 info`, mzML's sample parameters,
// ANDI's sample attributes, a picture's title).
//
// The sample information is written by acquisition software, not by us; its shape is not fixed.
// ReadSampleInfoDocument gives every element in document order (the root first) with its name,
// its depth below the root, its own text (text and CDATA directly inside it, trimmed) and its
// attributes. The parse is safe with any bytes: nothing is loaded from the network or another
// file, no entity is expanded (a reference contributes nothing and is never descended into), a
// document type declaration is noted so that a caller can refuse it, libxml2's size and nesting
// limits stand and documents larger than s_MaxSampleInfoBytes are not parsed. A document broken
// in the middle gives what libxml2 recovers of it and is marked not well-formed. Pure; safe from
// any thread.
//
//   const SampleInfoDocument doc = ReadSampleInfoDocument(bytes);
//   if (const SampleInfoElement* p = FindSampleInfoElement(doc, "SampleName", NameCase::Exact)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Pevo::Export {

// Larger sample information is not parsed (it has no elements); a sample information file is a
// few hundred bytes.
inline constexpr std::size_t s_MaxSampleInfoBytes = 4 * 1024 * 1024;

struct SampleInfoAttribute {
    std::string sPrefix;  // its namespace prefix, empty when none
    std::string sName;    // its local name
    std::string sValue;   // its text as written (character references resolved), not trimmed
};

struct SampleInfoElement {
    std::string sPrefix;     // its namespace prefix, empty when none
    std::string sName;       // its local name ("SampleName")
    std::size_t nDepth = 0;  // 0 for the root, 1 for the elements directly under it, ...
    bool bBeforeFault =
        true;           // started before the document's first fault (libxml2 recovered the rest)
    std::string sText;  // the text and CDATA directly inside it, trimmed
    std::vector<std::pair<std::string, std::string>>
        arrNamespaces;                               // declared here: prefix (or empty), URI
    std::vector<SampleInfoAttribute> arrAttributes;  // in document order
};

struct SampleInfoDocument {
    std::vector<SampleInfoElement> arrElements;  // in document order; empty when nothing was read
    bool bWellFormed = false;                    // the whole document parsed without error
    bool bDocumentType = false;                  // it carries a document type declaration
    std::string sFault;  // when not well-formed: the first fault, "line 3: ..." as libxml2 says
};

SampleInfoDocument ReadSampleInfoDocument(std::span<const std::uint8_t> arrBytes);

// "p:name" for a prefixed name, else "name".
std::string QualifiedName(const std::string& sPrefix, const std::string& sName);

enum class NameCase { Exact, Any };

// The first element of that local name in document order, or none.
const SampleInfoElement* FindSampleInfoElement(const SampleInfoDocument& doc,
                                               std::string_view sName, NameCase nameCase);

// The value of the element's first attribute of that local name, or none.
const SampleInfoAttribute* FindSampleInfoAttribute(const SampleInfoElement& element,
                                                   std::string_view sName, NameCase nameCase);

// One field of the sample information, flattened.
struct SampleInfoField {
    std::string sName;   // UTF-8
    std::string sValue;  // UTF-8
};

// The sample information as flat fields, the one rule for every host and format (Python's
// sample_fields, mzML's sample parameters): an element's own text (trimmed, when not empty) is
// named by its path of element names below the root ("SampleName", "Injection/Volume"), the
// root's by the root's own name; an attribute or namespace declaration by its element's name,
// "@" and its name ("InjectionVolume@unit", "SampleInfo@xmlns:x"). Fields come in document
// order, an element's attributes before its text; a name met again is numbered ("Vial[2]",
// "Vial[3]"), so that every field has a name of its own. None when the bytes are not a
// well-formed document or hold a document type declaration; the document tells why.
std::optional<std::vector<SampleInfoField>> FlattenSampleInfo(const SampleInfoDocument& doc);

// The sample's name for a person: the text of the first <SampleName> element, or none when the
// document has no such element before its first fault or carries a document type declaration.
std::optional<std::string> SampleInfoSampleName(std::span<const std::uint8_t> arrBytes);
std::optional<std::string> SampleInfoSampleName(const SampleInfoDocument& doc);

}  // namespace Norv::Pevo::Export
