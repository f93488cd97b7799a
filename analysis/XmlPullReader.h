// XmlPullReader: a forward-only reader over one XML document, read from a file or held in
// memory, set up for the .kws sample file.
//
// A whole document is required; whitespace and comment nodes are skipped; a document type
// declaration is refused where it starts, before any of its content is parsed, which also
// shuts out external entities and entity expansion; nothing is ever loaded from the network or
// another file. Failures raise XmlFormatError naming the document and the place. A fault is
// raised only by the Read that reaches it: what lies beyond the last node read is never held
// against the document, however far ahead the parser has looked. The document is taken in one
// chunk of 64 KiB at a time, only when every node before it has been read, so a document of
// any length costs a chunk and the nodes of one chunk. One reader per document, used from one
// thread.
//
//   XmlPullReader reader(arrBytes, sPath);
//   while (reader.Read())
//       if (reader.IsElement() && reader.Name() == "Offset_MS") ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Pevo::Lc::DuzU2 {

class XmlPullReader {
public:
    // Fills pDest with up to cb bytes of the document and returns how many it gave: fewer only
    // at the document's end. What it raises passes through the Read that asked.
    using ChunkSource = std::function<std::size_t(std::uint8_t* pDest, std::size_t cb)>;

    // Reads the document from `readChunk` (what it reads from must outlive the reader);
    // `sDocumentName` names the document in messages.
    XmlPullReader(ChunkSource readChunk, std::string sDocumentName);
    // Takes the document over.
    XmlPullReader(std::vector<std::uint8_t> arrDocument, std::string sDocumentName);
    XmlPullReader(const XmlPullReader&) = delete;
    XmlPullReader& operator=(const XmlPullReader&) = delete;
    ~XmlPullReader();

    // Moves to the next node (whitespace and comments skipped); false at the end of the
    // document.
    bool Read();
    // Reads on to the next start of an element with this qualified name; false at the end.
    bool ReadToFollowing(std::string_view sName);

    bool IsElement() const;         // the current node is the start of an element
    std::string_view Name() const;  // qualified name of the current node
    // The text of an attribute of the current element, when it has one.
    std::optional<std::string> Attribute(std::string_view sName) const;

private:
    // Raises XmlFormatError "{document}: {sWhere}".
    [[noreturn]] void RaiseError(std::string_view sWhere) const;

    struct Impl;
    Impl* m_pImpl;  // owned: the document, the push parser over it, the nodes met not yet read
};

// A text in the XML Schema double form: decimal or exponent notation, "INF", "-INF", "NaN",
// surrounded by XML whitespace or not. None for any other text.
std::optional<double> ParseXmlSchemaDouble(std::string_view sText);

}  // namespace Norv::Pevo::Lc::DuzU2
