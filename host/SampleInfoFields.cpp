/*
 * Parses XML bytes with libxml2 and copies the tree into plain structures, so that no libxml2
 * object outlives the read. A replaced start-element callback collects the nodes started after an
 * error, and the walk over the finished tree turns that set into a flag on each copied element.
 * Flattening and the searches then work on the copy alone. Flattening depends on the order and
 * depths the walk produces and refuses a broken document, whereas the sample name can still come
 * from the part before the fault.
 */
#include "host/SampleInfoFields.h"

#include <fmt/format.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Export {
namespace {

// Recover what a damaged document holds; never load a DTD or anything from the network, never
// substitute entities (no XML_PARSE_NOENT, no XML_PARSE_DTDLOAD), stay quiet.
constexpr int s_XmlOptions =
    XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The document and the parser context need separate owners: xmlFreeParserCtxt does not free the
// tree that a read returned.
struct DocFree {
    void operator()(xmlDoc* pDoc) const noexcept { xmlFreeDoc(pDoc); }
};

struct ContextFree {
    void operator()(xmlParserCtxt* pContext) const noexcept { xmlFreeParserCtxt(pContext); }
};

// The elements libxml2 started after its first error, when it was recovering.
using NodeSet = std::unordered_set<const xmlNode*>;

// Starts an element as libxml2 does, and notes it when the document is already known broken.
void StartElement(void* pCtx, const xmlChar* pszLocalName, const xmlChar* pszPrefix,
                  const xmlChar* pszUri, int nNamespaces, const xmlChar** ppNamespaces,
                  int nAttributes, int nDefaulted, const xmlChar** ppAttributes) {
    auto* pContext = static_cast<xmlParserCtxt*>(pCtx);
    // libxml2's own handler must run first, since it creates the node and makes it pContext->node.
    // Before this call that field still points to the parent.
    xmlSAX2StartElementNs(pCtx, pszLocalName, pszPrefix, pszUri, nNamespaces, ppNamespaces,
                          nAttributes, nDefaulted, ppAttributes);
    // wellFormed stays 0 once an error has cleared it. A start tag is parsed with its attributes
    // before this callback runs, so an element with a fault in its own tag, such as <b x=1>, is
    // already noted as after the fault.
    if (!pContext->wellFormed && pContext->node && pContext->_private) {
        static_cast<NodeSet*>(pContext->_private)->insert(pContext->node);
    }
}

std::string Text(const xmlChar* psz) {
    return psz ? std::string(reinterpret_cast<const char*>(psz)) : std::string();
}

std::string Trimmed(const std::string& s) {
    constexpr std::string_view sSpace = " \t\r\n";
    // For " a b\n" the first kept index is 1 and the last is 3, giving a length of 3 and "a b".
    // Once a first index exists, the search from the end must find one too.
    const auto nFirst = s.find_first_not_of(sSpace);
    if (nFirst == std::string::npos) return {};
    return s.substr(nFirst, s.find_last_not_of(sSpace) - nFirst + 1);
}

std::string PrefixOf(const xmlNs* pNs) {
    return pNs ? Text(pNs->prefix) : std::string();
}

// Copies one node without descending into child elements. Trimming happens after the pieces are
// joined, so <a> x<b>y</b>z </a> gives "xz" for a, and the "y" belongs to b.
SampleInfoElement ElementOf(const xmlNode* pNode, std::size_t nDepth, bool bBeforeFault) {
    SampleInfoElement element{
        PrefixOf(pNode->ns), Text(pNode->name), nDepth, bBeforeFault, {}, {}, {}};
    std::string sText;
    for (const xmlNode* pChild = pNode->children; pChild; pChild = pChild->next) {
        // Entity references are left out, not expanded.
        if (pChild->type == XML_TEXT_NODE || pChild->type == XML_CDATA_SECTION_NODE)
            sText += Text(pChild->content);
    }
    element.sText = Trimmed(sText);
    // libxml2 keeps namespace declarations in nsDef, apart from the attributes in properties, so
    // both lists have to be read.
    for (const xmlNs* pNs = pNode->nsDef; pNs; pNs = pNs->next)
        element.arrNamespaces.emplace_back(Text(pNs->prefix), Text(pNs->href));
    for (const xmlAttr* pAttr = pNode->properties; pAttr; pAttr = pAttr->next) {
        std::string sValue;
        // An attribute's value is a list of nodes when it holds unexpanded entity references.
        // Joining the text nodes alone turns "a&e;b" into "ab".
        for (const xmlNode* pPart = pAttr->children; pPart; pPart = pPart->next) {
            if (pPart->type == XML_TEXT_NODE) sValue += Text(pPart->content);
        }
        element.arrAttributes.push_back(
            {PrefixOf(pAttr->ns), Text(pAttr->name), std::move(sValue)});
    }
    return element;
}

bool SameName(std::string_view a, std::string_view b, NameCase nameCase) {
    if (nameCase == NameCase::Exact) return a == b;
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter b. Only A to Z are folded, which leaves the bytes of other UTF-8 characters alone
    // and does not depend on the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The parser's first fault as one line: "line 3: Opening and ending tag mismatch: ...".
std::string FaultOf(xmlParserCtxt* pContext) {
    const xmlError* pError = xmlCtxtGetLastError(pContext);
    if (!pError || !pError->message) return "not a well-formed XML document";
    std::string sMessage = pError->message;
    // libxml2 ends its messages with a newline, which would break the one-line form.
    while (!sMessage.empty() && (sMessage.back() == '\n' || sMessage.back() == ' '))
        sMessage.pop_back();
    return fmt::format("line {}: {}", pError->line, sMessage);
}

// Names fields as FlattenSampleInfo says: the first of a name as it is, a later one numbered.
class FieldNames {
public:
    // Counts under the bare name, before a number is appended. A new key starts at 0, so its first
    // use counts 1 and the name stays as it is.
    void Add(std::vector<SampleInfoField>& arrFields, std::string sName, std::string sValue) {
        // An XML name holds no "[", so "Vial[2]" is never another field's own name.
        const std::size_t n = ++m_mapSeen[sName];
        if (n > 1) sName += fmt::format("[{}]", n);
        arrFields.push_back({std::move(sName), std::move(sValue)});
    }

private:
    std::unordered_map<std::string, std::size_t> m_mapSeen;
};

}  // namespace

SampleInfoDocument ReadSampleInfoDocument(std::span<const std::uint8_t> arrBytes) {
    SampleInfoDocument doc;
    // Such input returns with no elements, not well-formed and with an empty sFault. The size
    // limit also keeps the cast to int below from overflowing.
    if (arrBytes.empty() || arrBytes.size() > s_MaxSampleInfoBytes) return doc;
    const std::unique_ptr<xmlParserCtxt, ContextFree> pContext(xmlNewParserCtxt());
    if (!pContext || !pContext->sax) return doc;
    NodeSet afterFault;
    // _private is the field libxml2 leaves to the application; it carries the set to the callback.
    // Both assignments must precede the read, and they affect this context alone.
    pContext->_private = &afterFault;
    pContext->sax->startElementNs = &StartElement;
    const std::unique_ptr<xmlDoc, DocFree> pDoc(xmlCtxtReadMemory(
        pContext.get(), reinterpret_cast<const char*>(arrBytes.data()),
        static_cast<int>(arrBytes.size()), Lc::AcquisitionLayout::s_SampleInfoFilename.data(),
        nullptr, s_XmlOptions));
    // With XML_PARSE_RECOVER a tree can come back in spite of errors, so having a document does
    // not prove it well-formed.
    doc.bWellFormed = pContext->wellFormed != 0 && pDoc;
    if (!doc.bWellFormed) doc.sFault = FaultOf(pContext.get());
    if (!pDoc) return doc;
    doc.bDocumentType = pDoc->intSubset || pDoc->extSubset;
    const xmlNode* pRoot = xmlDocGetRootElement(pDoc.get());
    // Elements only, in document order, iteratively so that a deep document cannot exhaust the
    // stack.
    const xmlNode* p = pRoot;
    std::size_t nDepth = 0;
    // Depth-first walk: the first child element, else the next sibling, else the nearest
    // ancestor's next sibling. For <a><b><c/></b><d/></a> the depths are 0, 1, 2, 1. Without a
    // root element the loop does not run.
    while (p) {
        doc.arrElements.push_back(ElementOf(p, nDepth, !afterFault.contains(p)));
        const xmlNode* pNext = nullptr;
        for (const xmlNode* pChild = p->children; pChild && !pNext; pChild = pChild->next) {
            if (pChild->type == XML_ELEMENT_NODE) pNext = pChild;
        }
        if (pNext) {
            ++nDepth;
        } else {
            while (p && !pNext) {
                // The root's siblings are skipped, which keeps the walk inside one tree.
                for (const xmlNode* pSibling = p == pRoot ? nullptr : p->next; pSibling && !pNext;
                     pSibling = pSibling->next) {
                    if (pSibling->type == XML_ELEMENT_NODE) pNext = pSibling;
                }
                if (!pNext) {
                    // Climbing past the root sets p to null, which ends both loops. nDepth drops
                    // only when a parent was reached, so it cannot go below 0.
                    p = p == pRoot ? nullptr : p->parent;
                    if (p) --nDepth;
                }
            }
        }
        p = pNext;
    }
    return doc;
}

std::optional<std::vector<SampleInfoField>> FlattenSampleInfo(const SampleInfoDocument& doc) {
    if (!doc.bWellFormed || doc.bDocumentType) return std::nullopt;
    std::vector<SampleInfoField> arrFields;
    FieldNames names;
    // The open elements from the root down: each one's path and text, given when it closes.
    std::vector<std::pair<std::string, std::string>> arrOpen;
    // Closes the innermost element first, so a parent's text comes after its children's fields: in
    // <R><A>x<B>y</B></A></R>, "A/B" precedes "A".
    const auto closeTo = [&](std::size_t nDepth) {
        while (arrOpen.size() > nDepth) {
            auto& [sPath, sText] = arrOpen.back();
            if (!sText.empty()) names.Add(arrFields, std::move(sPath), std::move(sText));
            arrOpen.pop_back();
        }
    };
    for (const SampleInfoElement& element : doc.arrElements) {
        // Leaves exactly nDepth open elements, so that back() is the parent. For depths 0, 1, 2, 1
        // the last element finds three open and keeps only the root.
        closeTo(element.nDepth);
        const std::string sName = QualifiedName(element.sPrefix, element.sName);
        // Named below the root ("Injection/Volume"); the root by its own name.
        std::string sPath = element.nDepth < 2 ? sName : arrOpen.back().first + "/" + sName;
        for (const auto& [sPrefix, sUri] : element.arrNamespaces) {
            names.Add(arrFields, sPath + "@" + (sPrefix.empty() ? "xmlns" : "xmlns:" + sPrefix),
                      sUri);
        }
        for (const SampleInfoAttribute& attribute : element.arrAttributes) {
            names.Add(arrFields, sPath + "@" + QualifiedName(attribute.sPrefix, attribute.sName),
                      attribute.sValue);
        }
        // Pushed after the attributes are added, because sPath is moved from here and the text
        // must wait for the close.
        arrOpen.emplace_back(std::move(sPath), element.sText);
    }
    // Without this the text of the last branch and of the root would be lost.
    closeTo(0);
    return arrFields;
}

std::string QualifiedName(const std::string& sPrefix, const std::string& sName) {
    return sPrefix.empty() ? sName : sPrefix + ":" + sName;
}

// Compares local names and ignores prefixes. The pointer refers into doc and is valid only while
// doc lives and its element list is unchanged.
const SampleInfoElement* FindSampleInfoElement(const SampleInfoDocument& doc,
                                               std::string_view sName, NameCase nameCase) {
    for (const auto& element : doc.arrElements) {
        if (SameName(element.sName, sName, nameCase)) return &element;
    }
    return nullptr;
}

const SampleInfoAttribute* FindSampleInfoAttribute(const SampleInfoElement& element,
                                                   std::string_view sName, NameCase nameCase) {
    for (const auto& attribute : element.arrAttributes) {
        if (SameName(attribute.sName, sName, nameCase)) return &attribute;
    }
    return nullptr;
}

std::optional<std::string> SampleInfoSampleName(std::span<const std::uint8_t> arrBytes) {
    return SampleInfoSampleName(ReadSampleInfoDocument(arrBytes));
}

std::optional<std::string> SampleInfoSampleName(const SampleInfoDocument& doc) {
    if (doc.bDocumentType) return std::nullopt;
    const SampleInfoElement* pName = FindSampleInfoElement(doc, "SampleName", NameCase::Exact);
    // A document broken later still yields its name. Only the first match counts, and an empty
    // element gives an empty string rather than none.
    if (!pName || !pName->bBeforeFault) return std::nullopt;
    return pName->sText;
}

}  // namespace Norv::Pevo::Export
