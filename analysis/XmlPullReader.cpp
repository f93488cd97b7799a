#include "analysis/XmlPullReader.h"

#include <fmt/format.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "contracts/Errors.h"

namespace Norv::Pevo::Lc::DuzU2 {
namespace {

// No network, no external subset, no entity substitution; errors are captured, not printed.
// A document type declaration never gets further than its name (the reader stops there).
constexpr int s_ParserOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitLibxml() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { xmlInitParser(); });
}

std::string_view View(const xmlChar* psz) {
    return psz ? std::string_view(reinterpret_cast<const char*>(psz)) : std::string_view();
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The double nearest to a number in the decimal form that lies beyond what a double holds
// (from_chars refuses it): zero, with the number's sign, when its magnitude is below one, else
// an infinity. The magnitude is judged by the value: the position of the first significant
// digit against the decimal point, shifted by the exponent, however the number is spelt.
double NearestBeyondRange(std::string_view sNumber) {
    const bool bNegative = !sNumber.empty() && sNumber.front() == '-';
    if (!sNumber.empty() && (sNumber.front() == '-' || sNumber.front() == '+'))
        sNumber.remove_prefix(1);
    const std::size_t iExponentMark = sNumber.find_first_of("eE");
    const std::string_view sMantissa = sNumber.substr(0, iExponentMark);
    // Decimal exponent n of the first significant digit d in d.ddd x 10^n, before the exponent.
    const std::size_t iPoint = sMantissa.find('.');
    std::string_view sInteger = sMantissa.substr(0, iPoint);
    const std::string_view sFraction =
        iPoint == std::string_view::npos ? std::string_view() : sMantissa.substr(iPoint + 1);
    while (!sInteger.empty() && sInteger.front() == '0') sInteger.remove_prefix(1);
    std::int64_t nPosition = 0;
    if (!sInteger.empty()) {
        nPosition = static_cast<std::int64_t>(sInteger.size()) - 1;
    } else {
        const std::size_t iFirst = sFraction.find_first_not_of('0');
        if (iFirst == std::string_view::npos) return bNegative ? -0.0 : 0.0;  // all digits zero
        nPosition = -static_cast<std::int64_t>(iFirst) - 1;
    }
    // The exponent, saturated: its digits may be more than any integer holds.
    constexpr std::int64_t s_ExponentCap = std::int64_t{1} << 40;
    std::int64_t nExponent = 0;
    if (iExponentMark != std::string_view::npos) {
        std::string_view sExponent = sNumber.substr(iExponentMark + 1);
        const bool bNegativeExponent = !sExponent.empty() && sExponent.front() == '-';
        if (!sExponent.empty() && (sExponent.front() == '-' || sExponent.front() == '+')) {
            sExponent.remove_prefix(1);
        }
        for (const char c : sExponent) {
            nExponent = std::min(s_ExponentCap, nExponent * 10 + (c - '0'));
        }
        if (bNegativeExponent) nExponent = -nExponent;
    }
    const bool bBelowOne = nPosition + nExponent < 0;
    if (bBelowOne) return bNegative ? -0.0 : 0.0;
    return bNegative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
}

void IgnoreGenericError(void* /*pContext*/, const char* /*pszFormat*/, ...) {}

// While it lives, libxml2 errors of the calling thread that bypass the reader's own handler
// (encoding and input errors) go to `handler` instead of standard error; the thread's previous
// handlers are back afterwards. libxml2 keeps these handlers per thread.
class ScopedErrorRouting {
public:
    ScopedErrorRouting(void* pContext, xmlStructuredErrorFunc handler)
        : m_pfnGeneric(xmlGenericError),
          m_pGenericContext(xmlGenericErrorContext),
          m_pfnStructured(xmlStructuredError),
          m_pStructuredContext(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
        xmlSetStructuredErrorFunc(pContext, handler);
    }
    ScopedErrorRouting(const ScopedErrorRouting&) = delete;
    ScopedErrorRouting& operator=(const ScopedErrorRouting&) = delete;
    ~ScopedErrorRouting() {
        xmlSetGenericErrorFunc(m_pGenericContext, m_pfnGeneric);
        xmlSetStructuredErrorFunc(m_pStructuredContext, m_pfnStructured);
    }

private:
    xmlGenericErrorFunc m_pfnGeneric;  // the thread's handlers before
    void* m_pGenericContext;
    xmlStructuredErrorFunc m_pfnStructured;
    void* m_pStructuredContext;
};

// One node as the reader hands it out.
enum class NodeKind { Element, EndElement, Text, Whitespace, CData, ProcessingInstruction };

struct XmlNode {
    NodeKind kind = NodeKind::Text;
    std::string sName;  // qualified name, or "#text"...
    std::vector<std::pair<std::string, std::string>> arrAttributes;  // of an element start
};

// What the parser met, in document order: a node, or the first fault (with its line).
struct XmlEvent {
    std::optional<XmlNode> node;
    std::string sError;  // set when this is the fault
};

}  // namespace

// The document is handed to libxml2's push parser one chunk at a time, only when every node it
// gave so far has been read. Nodes and faults go into one queue in the order the parser meets
// them, and a fault is raised only when reading reaches it: a caller that stops reading never
// sees what the parser found beyond the nodes it read, however far ahead the parser looked.
// A document type declaration stops the parser where it starts, before any of its content.
struct XmlPullReader::Impl {
    ChunkSource readChunk;            // the document, chunk by chunk
    std::vector<std::uint8_t> chunk;  // the chunk being handed over (the parser copies it)
    std::uint64_t cbFed = 0;          // how much of the document the parser has had
    xmlParserCtxtPtr pCtxt = nullptr;
    std::string sDocumentName;
    std::deque<XmlEvent> queue;   // met by the parser, not yet read
    XmlNode current;              // the node last read
    bool bCurrent = false;        // whether there is one
    bool bEnded = false;          // the parser has had the whole document, or has stopped
    bool bFaultQueued = false;    // the queue holds a fault: nothing after it matters
    bool bInText = false;         // character data runs on from the last call
    bool bTextAllSpace = true;    // ... and is white space so far
    int nDepth = 0;               // elements open
    bool bEmptyPending = false;   // the last element start was "<a/>": its end is no node
    std::string sThreadError;     // fault reported to the thread's handlers during one chunk
    std::exception_ptr pFailure;  // raised inside a callback (out of memory)

    void FlushText() {
        if (!bInText) return;
        bInText = false;
        XmlNode node;
        node.kind = bTextAllSpace ? NodeKind::Whitespace : NodeKind::Text;
        node.sName = "#text";
        Push(std::move(node));
        bTextAllSpace = true;
    }
    void Push(XmlNode node) {
        if (bFaultQueued) return;
        queue.push_back(XmlEvent{std::move(node), {}});
    }
    void PushFault(std::string sError) {
        if (bFaultQueued) return;
        bFaultQueued = true;
        queue.push_back(XmlEvent{std::nullopt, std::move(sError)});
    }
    int Line() const { return pCtxt ? xmlSAX2GetLineNumber(pCtxt) : 0; }
    // A fault of this reader's own rules at the parser's place; the parser stops there.
    void Refuse(std::string_view sWhat) {
        FlushText();
        PushFault(fmt::format("line {0}: {1}", Line(), sWhat));
        xmlStopParser(pCtxt);
    }
    // Runs a callback's work; what it raises stops the parser and is raised after the chunk.
    template <class F>
    static void Guard(void* pArg, F&& work) noexcept {
        auto* pImpl = static_cast<Impl*>(pArg);
        if (pImpl->pFailure) return;
        try {
            work(*pImpl);
        } catch (...) {
            pImpl->pFailure = std::current_exception();
            xmlStopParser(pImpl->pCtxt);
        }
    }

    static std::string Message(const xmlError* pError) {
        std::string sMessage = pError->message ? pError->message : "malformed document";
        while (!sMessage.empty() && IsXmlSpace(sMessage.back())) sMessage.pop_back();
        return fmt::format("line {0}: {1}", pError->line, sMessage);
    }
    // A fault the parser reports at its place in the document; warnings are no faults.
    static void OnParserError(void* pArg, xmlErrorPtr pError) {
        if (!pError || pError->level == XML_ERR_WARNING) return;
        Guard(pArg, [&](Impl& impl) {
            impl.FlushText();
            impl.PushFault(Message(pError));
        });
    }
    // A fault reported to the thread's handlers (encoding and input faults): met while a chunk
    // was taken in, so it follows the nodes of that chunk.
    static void OnThreadError(void* pArg, xmlErrorPtr pError) {
        if (!pError || pError->level == XML_ERR_WARNING) return;
        Guard(pArg, [&](Impl& impl) {
            if (impl.sThreadError.empty()) impl.sThreadError = Message(pError);
        });
    }

    static void OnStartElement(void* pArg, const xmlChar* pszLocalName, const xmlChar* pszPrefix,
                               const xmlChar* /*pszUri*/, int /*nNamespaces*/,
                               const xmlChar** /*ppszNamespaces*/, int nAttributes,
                               int /*nDefaulted*/, const xmlChar** ppszAttributes) {
        Guard(pArg, [&](Impl& impl) {
            impl.FlushText();
            if (++impl.nDepth > s_MaxDepth) {
                impl.Refuse(
                    fmt::format("the elements are nested deeper than {0} levels", s_MaxDepth));
                return;
            }
            XmlNode node;
            node.kind = NodeKind::Element;
            node.sName = QualifiedName(pszPrefix, pszLocalName);
            // Five entries an attribute: local name, prefix, namespace, value start, value end.
            for (int i = 0; i < nAttributes; ++i) {
                const xmlChar** pp = ppszAttributes + 5 * i;
                const auto* pValue = reinterpret_cast<const char*>(pp[3]);
                const auto* pValueEnd = reinterpret_cast<const char*>(pp[4]);
                node.arrAttributes.emplace_back(
                    QualifiedName(pp[1], pp[0]),
                    AttributeText(
                        std::string_view(pValue, static_cast<std::size_t>(pValueEnd - pValue))));
            }
            impl.Push(std::move(node));
            // An empty element ("<a/>") is one node, as it is for a pull reader: the parser
            // stands on its "/>" while it reports the start.
            const xmlChar* pNext = impl.pCtxt->input ? impl.pCtxt->input->cur : nullptr;
            if (pNext && pNext[0] == '/') impl.bEmptyPending = true;
        });
    }
    static void OnEndElement(void* pArg, const xmlChar* pszLocalName, const xmlChar* pszPrefix,
                             const xmlChar* /*pszUri*/) {
        Guard(pArg, [&](Impl& impl) {
            impl.FlushText();
            --impl.nDepth;
            if (impl.bEmptyPending) {
                impl.bEmptyPending = false;
                return;
            }
            XmlNode node;
            node.kind = NodeKind::EndElement;
            node.sName = QualifiedName(pszPrefix, pszLocalName);
            impl.Push(std::move(node));
        });
    }
    static void OnCharacters(void* pArg, const xmlChar* pch, int cch) {
        Guard(pArg, [&](Impl& impl) {
            impl.bEmptyPending = false;
            impl.bInText = true;
            for (int i = 0; i < cch && impl.bTextAllSpace; ++i) {
                if (!IsXmlSpace(static_cast<char>(pch[i]))) impl.bTextAllSpace = false;
            }
        });
    }
    static void OnCData(void* pArg, const xmlChar* /*pch*/, int /*cch*/) {
        Guard(pArg, [&](Impl& impl) {
            impl.FlushText();
            XmlNode node;
            node.kind = NodeKind::CData;
            node.sName = "#cdata-section";
            impl.Push(std::move(node));
        });
    }
    static void OnProcessingInstruction(void* pArg, const xmlChar* pszTarget,
                                        const xmlChar* /*pszData*/) {
        Guard(pArg, [&](Impl& impl) {
            impl.FlushText();
            XmlNode node;
            node.kind = NodeKind::ProcessingInstruction;
            node.sName = std::string(View(pszTarget));
            impl.Push(std::move(node));
        });
    }
    static void OnComment(void* pArg, const xmlChar* /*pszText*/) {
        Guard(pArg, [&](Impl& impl) { impl.FlushText(); });  // skipped, but it ends a text
    }
    // Reported once the name of a document type declaration is read, before its content.
    static void OnDocumentType(void* pArg, const xmlChar* /*pszName*/,
                               const xmlChar* /*pszExternalId*/, const xmlChar* /*pszSystemId*/) {
        Guard(pArg, [&](Impl& impl) { impl.Refuse("a document type declaration is not allowed"); });
    }
    static void OnReference(void* pArg, const xmlChar* /*pszName*/) {
        Guard(pArg, [&](Impl& impl) { impl.Refuse("entity references are not allowed"); });
    }

    static std::string QualifiedName(const xmlChar* pszPrefix, const xmlChar* pszLocalName) {
        if (!pszPrefix) return std::string(View(pszLocalName));
        return fmt::format("{0}:{1}", View(pszPrefix), View(pszLocalName));
    }
    // Without entity substitution the parser hands on a "&" of a value (from "&amp;" or a
    // character reference) as "&#38;"; every other reference is resolved already.
    static std::string AttributeText(std::string_view sRaw) {
        constexpr std::string_view s_Ampersand = "&#38;";
        std::string sText;
        sText.reserve(sRaw.size());
        for (std::size_t i = 0; i < sRaw.size();) {
            if (sRaw.compare(i, s_Ampersand.size(), s_Ampersand) == 0) {
                sText += '&';
                i += s_Ampersand.size();
            } else {
                sText += sRaw[i++];
            }
        }
        return sText;
    }

    // Hands the parser its next chunk, the last one with the end of the document; false when
    // nothing more can come.
    bool FeedNext() {
        if (bEnded) return false;
        chunk.resize(s_ChunkSize);
        const std::size_t cbChunk = readChunk(chunk.data(), chunk.size());
        const bool bLast = cbChunk < chunk.size();
        if (bLast && cbFed + cbChunk == 0) {
            // libxml2 would call it "Extra content at the end of the document".
            bEnded = true;
            PushFault("the document is empty");
            return true;
        }
        {
            ScopedErrorRouting routing(this, &OnThreadError);
            xmlParseChunk(pCtxt, reinterpret_cast<const char*>(chunk.data()),
                          static_cast<int>(cbChunk), bLast ? 1 : 0);
        }
        cbFed += cbChunk;
        if (pFailure) std::rethrow_exception(pFailure);
        const bool bStopped = pCtxt->instate == XML_PARSER_EOF;
        if (bLast || bStopped) {
            bEnded = true;
            FlushText();
        }
        if (!sThreadError.empty()) PushFault(std::move(sThreadError));
        sThreadError.clear();
        // A parser that ended without saying why (it reports some faults nowhere).
        if (bEnded && (pCtxt->wellFormed == 0 || (bStopped && !bLast))) {
            PushFault(fmt::format("line {0}: not a well-formed XML document", Line()));
        }
        if (bFaultQueued) bEnded = true;  // nothing after the fault is read
        return true;
    }

    static constexpr std::size_t s_ChunkSize = 64 * 1024;  // what the parser takes in at once
    static constexpr int s_MaxDepth = 256;                 // libxml2's own limit for its trees
};

XmlPullReader::XmlPullReader(std::vector<std::uint8_t> arrDocument, std::string sDocumentName)
    : XmlPullReader(
          [pDocument = std::make_shared<std::vector<std::uint8_t>>(std::move(arrDocument)),
           cbRead = std::size_t{0}](std::uint8_t* pDest, std::size_t cb) mutable {
              const std::size_t cbCopy = std::min(cb, pDocument->size() - cbRead);
              std::copy_n(pDocument->data() + cbRead, cbCopy, pDest);
              cbRead += cbCopy;
              return cbCopy;
          },
          std::move(sDocumentName)) {}

XmlPullReader::XmlPullReader(ChunkSource readChunk, std::string sDocumentName) : m_pImpl(nullptr) {
    InitLibxml();
    auto pImpl = std::make_unique<Impl>();
    pImpl->sDocumentName = std::move(sDocumentName);
    pImpl->readChunk = std::move(readChunk);

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &Impl::OnStartElement;
    sax.endElementNs = &Impl::OnEndElement;
    sax.characters = &Impl::OnCharacters;
    sax.ignorableWhitespace = &Impl::OnCharacters;
    sax.cdataBlock = &Impl::OnCData;
    sax.processingInstruction = &Impl::OnProcessingInstruction;
    sax.comment = &Impl::OnComment;
    sax.internalSubset = &Impl::OnDocumentType;
    sax.reference = &Impl::OnReference;
    sax.serror = &Impl::OnParserError;
    {
        ScopedErrorRouting routing(pImpl.get(), &Impl::OnThreadError);
        pImpl->pCtxt = xmlCreatePushParserCtxt(&sax, pImpl.get(), nullptr, 0, nullptr);
        if (pImpl->pCtxt) xmlCtxtUseOptions(pImpl->pCtxt, s_ParserOptions);
    }
    if (!pImpl->pCtxt) {
        throw XmlFormatError(
            fmt::format("{0}: could not start the XML reader", pImpl->sDocumentName));
    }
    m_pImpl = pImpl.release();
}

XmlPullReader::~XmlPullReader() {
    xmlFreeParserCtxt(m_pImpl->pCtxt);
    delete m_pImpl;
}

bool XmlPullReader::Read() {
    for (;;) {
        if (m_pImpl->queue.empty()) {
            if (!m_pImpl->FeedNext()) {
                m_pImpl->bCurrent = false;
                return false;
            }
            continue;
        }
        XmlEvent& event = m_pImpl->queue.front();
        if (!event.node) RaiseError(event.sError);  // stays in place: a later Read raises it too
        const NodeKind kind = event.node->kind;
        if (kind == NodeKind::Whitespace) {
            m_pImpl->queue.pop_front();
            continue;
        }
        m_pImpl->current = std::move(*event.node);
        m_pImpl->bCurrent = true;
        m_pImpl->queue.pop_front();
        return true;
    }
}

bool XmlPullReader::ReadToFollowing(std::string_view sName) {
    while (Read()) {
        if (IsElement() && Name() == sName) return true;
    }
    return false;
}

bool XmlPullReader::IsElement() const {
    return m_pImpl->bCurrent && m_pImpl->current.kind == NodeKind::Element;
}

std::string_view XmlPullReader::Name() const {
    return m_pImpl->bCurrent ? std::string_view(m_pImpl->current.sName) : std::string_view();
}

std::optional<std::string> XmlPullReader::Attribute(std::string_view sName) const {
    if (!IsElement()) return std::nullopt;
    for (const auto& [sKey, sValue] : m_pImpl->current.arrAttributes) {
        if (sKey == sName) return sValue;
    }
    return std::nullopt;
}

void XmlPullReader::RaiseError(std::string_view sWhere) const {
    throw XmlFormatError(fmt::format("{0}: {1}", m_pImpl->sDocumentName, sWhere));
}

std::optional<double> ParseXmlSchemaDouble(std::string_view sText) {
    while (!sText.empty() && IsXmlSpace(sText.front())) sText.remove_prefix(1);
    while (!sText.empty() && IsXmlSpace(sText.back())) sText.remove_suffix(1);
    if (sText == "INF") return std::numeric_limits<double>::infinity();
    if (sText == "-INF") return -std::numeric_limits<double>::infinity();
    if (sText == "NaN") return std::numeric_limits<double>::quiet_NaN();

    // [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t iStart = i;
        while (i < sText.size() && sText[i] >= '0' && sText[i] <= '9') ++i;
        return i - iStart;
    };
    const bool bPlus = i < sText.size() && sText[i] == '+';
    if (i < sText.size() && (sText[i] == '+' || sText[i] == '-')) ++i;
    std::size_t nMantissa = digits();
    if (i < sText.size() && sText[i] == '.') {
        ++i;
        nMantissa += digits();
    }
    if (nMantissa == 0) return std::nullopt;
    if (i < sText.size() && (sText[i] == 'e' || sText[i] == 'E')) {
        ++i;
        if (i < sText.size() && (sText[i] == '+' || sText[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != sText.size()) return std::nullopt;

    const std::string_view sNumber = bPlus ? sText.substr(1) : sText;
    double dValue = 0.0;
    const auto result = std::from_chars(sNumber.data(), sNumber.data() + sNumber.size(), dValue);
    if (result.ec == std::errc::result_out_of_range) return NearestBeyondRange(sNumber);
    if (result.ec != std::errc() || result.ptr != sNumber.data() + sNumber.size())
        return std::nullopt;
    return dValue;
}

}  // namespace Norv::Pevo::Lc::DuzU2
