// Hostile .kws sample files: document type declarations, external entities (file and network),
// entity expansion bombs, deep nesting, huge attributes, invalid or unusual encodings, truncated
// documents, prefixed names. Each either reads as the offset rules say or fails the opening
// with an XmlFormatError that names the sample file; none reaches another file or the network.
// The inputs are sized so that a parser without limits would take long or run out of memory;
// the test relies on the parser's own limits and takes no time measurements.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "tests/reliability/RealAcquisition.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/PeakResident.h"

namespace {

namespace C = Norv::Pevo::Component;
using namespace Norv::Pevo::Lc;
using namespace Norv::Pevo::Lc::DuzU2;
using DuzU2Test::AcquisitionBuilder;
using DuzU2Test::Outcome;
using DuzU2Test::OutcomeOf;

const bool g_bCounterRegistered = [] {
    DuzU2Test::AddLiveCounter("reader objects", [] { return C::LiveObjectCount(); });
    return true;
}();

constexpr double s_FlowRate = 0.5;

// A TCP port on the loopback interface that listens and never accepts: any connection a parser
// made to it would wait in its backlog, where Connected() finds it.
class ListeningPort {
public:
    ListeningPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t cbAddr = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &cbAddr) != 0) {
            ADD_FAILURE() << "no loopback port to listen on: errno " << errno;
            return;
        }
        m_iPort = ntohs(addr.sin_port);
    }
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;
    ~ListeningPort() {
        if (m_fd >= 0) ::close(m_fd);
    }

    int Port() const { return m_iPort; }
    bool Connected() const {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

private:
    int m_fd = -1;    // the listening socket
    int m_iPort = 0;  // its port
};

std::string Repeat(const std::string& s, std::size_t n) {
    std::string sOut;
    sOut.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) sOut += s;
    return sOut;
}

std::string Offsets(const std::string& sLc2, const std::string& sMs) {
    return "<Offset_LC2 Value=\"" + sLc2 + "\"/><Offset_MS Value=\"" + sMs + "\"/>";
}

std::string Document(const std::string& sInner) {
    return "<Sample><SystemTimeInfo>" + sInner + "</SystemTimeInfo></Sample>";
}

std::string Utf16LeWithBom(const std::string& sAscii) {
    std::string s = "\xFF\xFE";
    for (char c : sAscii) {
        s += c;
        s += '\0';
    }
    return s;
}

std::string BillionLaughs() {
    std::string s = "<?xml version=\"1.0\"?><!DOCTYPE Sample [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        s += "<!ENTITY l" + std::to_string(i) + " \"" +
             Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
    }
    return s + "]>" + Document("<Offset_LC2 Value=\"1\"/>&l9;<Offset_MS Value=\"2\"/>");
}

std::string QuadraticBlowup() {
    const std::string sBig(100000, 'a');
    return "<!DOCTYPE Sample [<!ENTITY big \"" + sBig + "\">]><Sample><SystemTimeInfo a=\"" +
           Repeat("&big;", 20000) + "\">" + Offsets("1", "2") + "</SystemTimeInfo></Sample>";
}

std::string ManyEntityDeclarations(int n) {
    std::string s = "<!DOCTYPE Sample [";
    for (int i = 0; i < n; ++i) s += "<!ENTITY e" + std::to_string(i) + " \"x\">";
    return s + "]>" + Document(Offsets("1", "2"));
}

struct Case {
    const char* pszName;
    std::string sKws;
    // The LC2 and MS offset values the file gives (before the division by the flow rate), or
    // none when the opening must fail with an XmlFormatError.
    std::optional<std::pair<double, double>> offsets;
};

// What reading the sample file of `sKws` gives: the outcome of the opening and, when it
// succeeded, the LC2 and MS time offsets of the declarations.
struct Reading {
    Outcome outcome;
    double dLc2 = 0.0;
    double dMs = 0.0;
    std::string sKwsPath;
};

// Writes a run with a DAD and an MS trace and the sample file `sKws` (run.kws); returns the
// path of the .unt file.
std::string WriteRunWithSampleFile(AcquisitionBuilder& acq, const std::string& sKws,
                                   const std::string& sExtraName = {},
                                   const std::string& sExtraBytes = {}) {
    acq.Detector(0, 2, 0, "DAD1").Instrument(2, "LC DAD");
    acq.Detector(1, 3, 0, "MS1").Instrument(3, "LC MS");
    acq.FlowRate(s_FlowRate).InstrumentOffsets(1000.0, 2000.0);
    acq.TimeTrace(32, {0.0f, 1.0f}).Trace(2, {1.0f, 2.0f});
    acq.TimeTrace(16, {0.0f, 1.0f}).Trace(4, {3.0f, 4.0f});
    acq.File("run.kws", sKws);
    if (!sExtraName.empty()) acq.File(sExtraName, sExtraBytes);
    return acq.Write();
}

// Opens the run of WriteRunWithSampleFile.
Reading ReadRun(AcquisitionBuilder& acq, const std::string& sUnt) {
    Reading reading;
    reading.sKwsPath = acq.PathOf("run.kws");
    reading.outcome = OutcomeOf([&] {
        Analysis analysis(sUnt);
        const auto arrDecls = analysis.GetTraceDeclarations();
        reading.dLc2 = arrDecls.at(0)->TimeOffset();
        reading.dMs = arrDecls.at(1)->TimeOffset();
        analysis.Close();
    });
    return reading;
}

Reading ReadSampleFileIn(AcquisitionBuilder& acq, const std::string& sKws,
                         const std::string& sExtraName = {}, const std::string& sExtraBytes = {}) {
    const std::string sUnt = WriteRunWithSampleFile(acq, sKws, sExtraName, sExtraBytes);
    return ReadRun(acq, sUnt);
}

Reading ReadSampleFile(const std::string& sKws) {
    AcquisitionBuilder acq;
    return ReadSampleFileIn(acq, sKws);
}

void ExpectReadsAsTheRulesSay(const Reading& reading, const Case& c) {
    if (c.offsets) {
        ASSERT_FALSE(reading.outcome.bRaised) << DuzU2Test::ToString(reading.outcome);
        EXPECT_EQ(reading.dLc2, c.offsets->first / s_FlowRate);
        EXPECT_EQ(reading.dMs, c.offsets->second / s_FlowRate);
    } else {
        ASSERT_TRUE(reading.outcome.bRaised) << "the sample file was accepted";
        EXPECT_EQ(reading.outcome.kind, ErrorKind::Xml) << DuzU2Test::ToString(reading.outcome);
        EXPECT_EQ(reading.outcome.sMessage.rfind(reading.sKwsPath + ": ", 0), 0u)
            << reading.outcome.sMessage;
    }
}

TEST(HostileSampleFiles, EachReadsAsTheRulesSayOrFailsNamingTheFile) {
    const std::string sDeep = Repeat("<a>", 100000) + Repeat("</a>", 100000);
    const std::string sMegabytes(4 << 20, 'x');
    const std::string sFarAway = "<!--" + std::string(1 << 20, '-') + "-->";
    const Case aCases[] = {
        {"plain", Document(Offsets("10", "20")), std::pair{10.0, 20.0}},
        {"document type declaration", "<!DOCTYPE Sample>" + Document(Offsets("10", "20")),
         std::nullopt},
        {"internal entity", "<!DOCTYPE Sample [<!ENTITY v \"7\">]>" + Document(Offsets("&v;", "2")),
         std::nullopt},
        {"entity expansion bomb", BillionLaughs(), std::nullopt},
        {"quadratic entity blowup", QuadraticBlowup(), std::nullopt},
        {"250 000 entity declarations", ManyEntityDeclarations(250000), std::nullopt},
        {"undeclared entity", Document("&nothing;" + Offsets("10", "20")), std::nullopt},
        {"character references", Document(Offsets("&#49;&#48;", "2&#x30;")), std::pair{10.0, 20.0}},
        {"deep nesting before the offsets", Document(sDeep + Offsets("10", "20")), std::nullopt},
        // The scan ends once both offsets are read: what follows them is never looked at.
        {"deep nesting after the offsets", Document(Offsets("10", "20") + sDeep),
         std::pair{10.0, 20.0}},
        {"huge attribute",
         Document("<Offset_LC2 Junk=\"" + sMegabytes + "\" Value=\"10\"/>" +
                  "<Offset_MS Value=\"20\"/>"),
         std::pair{10.0, 20.0}},
        {"huge attribute beyond the parser's limit",
         Document("<Offset_LC2 Junk=\"" + Repeat(sMegabytes, 3) + "\" Value=\"10\"/>"),
         std::nullopt},
        {"megabytes of white space around the value",
         Document("<Offset_LC2 Value=\"" + std::string(2 << 20, ' ') + "10" +
                  std::string(2 << 20, ' ') + "\"/><Offset_MS Value=\"20\"/>"),
         std::pair{10.0, 20.0}},
        {"invalid UTF-8 in a value", Document(Offsets("1\xFF", "2")), std::nullopt},
        {"invalid UTF-8 in a name", Document("<Off\xC3\x28set/>" + Offsets("1", "2")),
         std::nullopt},
        {"truncated inside a tag", "<Sample><SystemTimeInfo><Offset_LC2 Val", std::nullopt},
        {"truncated before the MS offset", "<Sample><SystemTimeInfo><Offset_LC2 Value=\"10\"/>",
         std::nullopt},
        {"truncated after both offsets", "<Sample><SystemTimeInfo>" + Offsets("10", "20"),
         std::pair{10.0, 20.0}},
        // Faults after both offsets, right after them or far away: never looked at.
        {"bad tag right after the offsets' element", Document(Offsets("10", "20")) + "<1bad/>",
         std::pair{10.0, 20.0}},
        {"bad tag far after the offsets", Document(Offsets("10", "20")) + sFarAway + "<1bad/>",
         std::pair{10.0, 20.0}},
        {"second root element right after", Document(Offsets("10", "20")) + "<Second/>",
         std::pair{10.0, 20.0}},
        {"second root element far after", Document(Offsets("10", "20")) + sFarAway + "<Second/>",
         std::pair{10.0, 20.0}},
        {"NUL reference right after the offsets", Document(Offsets("10", "20") + "&#0;"),
         std::pair{10.0, 20.0}},
        {"NUL reference far after the offsets", Document(Offsets("10", "20") + sFarAway + "&#0;"),
         std::pair{10.0, 20.0}},
        {"NUL reference before the MS offset",
         Document("<Offset_LC2 Value=\"10\"/>&#0;<Offset_MS Value=\"20\"/>"), std::nullopt},
        {"fault inside the MS offset's own tag",
         Document("<Offset_LC2 Value=\"10\"/><Offset_MS Value=\"20\" Value=\"30\"/>"),
         std::nullopt},
        {"empty", "", std::nullopt},
        {"no root element", "<?xml version=\"1.0\"?>", std::nullopt},
        {"NUL byte", Document(Offsets("10", "20")).insert(8, 1, '\0'), std::nullopt},
        {"prefixed Offset_LC2",
         Document("<x:Offset_LC2 xmlns:x=\"urn:x\" Value=\"99\"/><Offset_MS Value=\"20\"/>"),
         std::pair{0.0, 20.0}},
        {"offsets in CDATA and comments",
         Document("<![CDATA[" + Offsets("98", "99") + "]]><!--" + Offsets("97", "96") + "-->" +
                  "<Offset_MS Value=\"20\"/>"),
         std::pair{0.0, 20.0}},
        {"UTF-16 with byte order mark",
         Utf16LeWithBom("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                        Document(Offsets("10", "20"))),
         std::pair{10.0, 20.0}},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF" + Document(Offsets("10", "20")),
         std::pair{10.0, 20.0}},
        {"unknown encoding declared",
         "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>" + Document(Offsets("10", "20")),
         std::nullopt},
        {"value that is no number", Document(Offsets("ten", "20")), std::nullopt},
        {"value with trailing text", Document(Offsets("10abc", "20")), std::nullopt},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ExpectReadsAsTheRulesSay(ReadSampleFile(c.sKws), c);
    }
    std::cout << "[ figures  ] " << std::size(aCases) << " hostile sample files\n";
}

// The sample file is taken a chunk at a time, as far as the scan needs it: a file of any
// length costs no memory in proportion to it, and no length is refused.
constexpr std::int64_t s_LittleMemory = std::int64_t{16} << 20;

// Opening the run reads the offsets 10 and 20, with the peak resident set grown by little.
void ExpectOffsets10And20InLittleMemory(AcquisitionBuilder& acq, const std::string& sUnt) {
    Reading reading;
    const auto nGrowth = DuzU2Test::PeakResidentGrowth([&] { reading = ReadRun(acq, sUnt); });
    ExpectReadsAsTheRulesSay(reading, {"offsets 10 and 20", "", std::pair{10.0, 20.0}});
    if (nGrowth && !DuzU2Test::s_bFreedMemoryIsKept) {
        EXPECT_LT(*nGrowth, s_LittleMemory);
    }
}

// A sparse sample file claims a length far beyond what it holds: its offsets, in its first
// bytes, are read, and nothing of the zeros after them. (A terabyte could be neither here.)
TEST(HostileSampleFiles, AHugeSparseFileIsReadAsFarAsItsOffsets) {
    for (std::uintmax_t cb : {std::uintmax_t{3} << 30, std::uintmax_t{1} << 40}) {
        SCOPED_TRACE(cb);
        AcquisitionBuilder acq;
        const std::string sUnt = WriteRunWithSampleFile(acq, Document(Offsets("10", "20")));
        std::error_code error;
        std::filesystem::resize_file(acq.PathOf("run.kws"), cb, error);
        if (error) {
            std::cout << "[ skipped  ] no sparse file of " << cb << " bytes here\n";
            continue;
        }
        ExpectOffsets10And20InLittleMemory(acq, sUnt);
    }
}

// A well-formed sample file above 64 MiB, its offsets at the very end after 65 MiB of
// comments: read to its end in little memory. The file is written a piece at a time.
TEST(HostileSampleFiles, ALongFileIsReadToItsOffsetsAtTheEndInLittleMemory) {
    AcquisitionBuilder acq;
    const std::string sUnt = WriteRunWithSampleFile(acq, "");
    {
        std::ofstream kws(acq.PathOf("run.kws"), std::ios::binary | std::ios::trunc);
        kws << "<?xml version=\"1.0\"?>\n<Sample>\n";
        const std::string sComment = "<!--" + std::string(64 * 1024 - 8, 'c') + "-->\n";
        for (std::size_t cb = 0; cb < (std::size_t{65} << 20); cb += sComment.size())
            kws << sComment;
        kws << "<SystemTimeInfo>" << Offsets("10", "20") << "</SystemTimeInfo>\n</Sample>\n";
        ASSERT_TRUE(kws.good());
    }
    ASSERT_GT(std::filesystem::file_size(acq.PathOf("run.kws")), std::uintmax_t{65} << 20);
    ExpectOffsets10And20InLittleMemory(acq, sUnt);
}

// Documents that would pull in a file beside the sample file if anything resolved them; that
// file holds offsets that would show in the result.
TEST(HostileSampleFiles, NothingIsReadFromAnotherFile) {
    const std::string sSecretName = "secret.xml";
    const std::string sSecret = Offsets("666", "777");
    // In these documents "SECRET" stands for the path of the file beside the sample file.
    const Case aCases[] = {
        {"external entity",
         "<!DOCTYPE Sample [<!ENTITY ext SYSTEM \"file://SECRET\">]>" + Document("&ext;"),
         std::nullopt},
        {"external entity by relative path",
         "<!DOCTYPE Sample [<!ENTITY ext SYSTEM \"secret.xml\">]>" + Document("&ext;"),
         std::nullopt},
        {"external parameter entity",
         "<!DOCTYPE Sample [<!ENTITY % ext SYSTEM \"file://SECRET\"> %ext;]>" + Document(""),
         std::nullopt},
        {"external document type", "<!DOCTYPE Sample SYSTEM \"file://SECRET\">" + Document(""),
         std::nullopt},
        // XInclude is not processed: the element is an unknown one and passed over.
        {"XInclude",
         Document("<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"SECRET\"/>" +
                  Offsets("1", "2")),
         std::pair{1.0, 2.0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The file lies beside run.kws; its absolute path is known once the directory exists.
        AcquisitionBuilder acq;
        std::string sKws = c.sKws;
        for (std::size_t i; (i = sKws.find("SECRET")) != std::string::npos;) {
            sKws.replace(i, 6, acq.PathOf(sSecretName));
        }
        const Reading reading = ReadSampleFileIn(acq, sKws, sSecretName, sSecret);
        ExpectReadsAsTheRulesSay(reading, c);
    }
}

TEST(HostileSampleFiles, NothingReachesTheNetwork) {
    ListeningPort port;
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(port.Port()) + "/offsets.xml";
    const Case aCases[] = {
        {"external entity over http",
         "<!DOCTYPE Sample [<!ENTITY ext SYSTEM \"" + sUrl + "\">]>" + Document("&ext;"),
         std::nullopt},
        {"external document type over http",
         "<!DOCTYPE Sample SYSTEM \"" + sUrl + "\">" + Document(Offsets("1", "2")), std::nullopt},
        {"XInclude over http",
         Document("<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"" + sUrl +
                  "\"/>" + Offsets("1", "2")),
         std::pair{1.0, 2.0}},
        {"schema location over http",
         "<Sample xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation=\"" +
             sUrl + "\"><SystemTimeInfo>" + Offsets("1", "2") + "</SystemTimeInfo></Sample>",
         std::pair{1.0, 2.0}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ExpectReadsAsTheRulesSay(ReadSampleFile(c.sKws), c);
        EXPECT_FALSE(port.Connected()) << "the sample file made a network connection";
    }
}

}  // namespace
