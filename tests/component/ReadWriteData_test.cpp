// ReadWriteData: .unt files written by the writer read back through IReadWriteData4, every
// failure status with its description, and corrupt files of every kind.
#include "component/ReadWriteData.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "component/AcquisitionWriter.h"
#include "component/BlockFile.h"
#include "component/FileFormat.h"
#include "component/PosixFile.h"
#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/Bstr.h"
#include "platform/ErrorInfo.h"
#include "platform/TaskMemory.h"
#include "platform/Variant.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/PeakResident.h"

namespace DuzU2Test {
namespace {

namespace C = Norv::Pevo::Component;
namespace F = Norv::Pevo::Component::FileFormat;
namespace P = Norv::Pevo::Platform;
namespace D = Norv::Pevo::Lc::DuzU2;
using ::testing::HasSubstr;

const bool g_bCounterRegistered = [] {
    AddLiveCounter("reader component objects", [] { return C::LiveObjectCount(); });
    return true;
}();

constexpr std::size_t s_MethodEntry = 0;
constexpr std::size_t s_InstrumentEntry = 1;
constexpr std::size_t s_FirstTraceEntry = 2;

std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// A method and an instrument record with every byte set, so that any shifted or lost byte shows.
C::UntContent PatternedContent() {
    C::UntContent content;
    for (std::size_t i = 0; i < content.method.m_arrBytes.size(); ++i) {
        content.method.m_arrBytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (std::size_t i = 0; i < content.instrument.m_arrBytes.size(); ++i) {
        content.instrument.m_arrBytes[i] = static_cast<unsigned char>(i * 13 + 5);
    }
    content.method.SetFlowRate(0.5);
    content.instrument.SetOffsetLc2(10.0);
    return content;
}

// Two traces: a time trace and a UV trace.
C::UntContent TwoTraces() {
    C::UntContent content = PatternedContent();
    content.traces.push_back({16, 0.0, {0.0f, 0.5f, 1.0f, 1.5f}});
    content.traces.push_back({4, 2.0, {10.0f, 20.0f, 30.0f, 40.0f}});
    return content;
}

struct TraceRead {
    P::HRESULT m_hr = P::S_OK;
    std::vector<float> m_arrValues;
    double m_dSlice = 0.0;
    std::int16_t m_iCode = 0;
    bool m_bNullBuffer = false;
};

TraceRead ReadTrace(D::IReadWriteData4& reader, std::int16_t iTrace) {
    TraceRead read;
    std::int32_t n = -1;
    float* pData = nullptr;
    read.m_hr = reader.GetTraceData(&n, &pData, iTrace, &read.m_dSlice, &read.m_iCode);
    read.m_bNullBuffer = pData == nullptr;
    if (pData) read.m_arrValues.assign(pData, pData + n);
    P::CoTaskMemFree(pData);
    return read;
}

template <class Record>
P::HRESULT ReadRecord(P::HRESULT (D::IReadWriteData4::*get)(P::VARIANT*),
                      D::IReadWriteData4& reader, Record& record, P::VARTYPE* pvt = nullptr) {
    P::VARIANT var;
    P::HRESULT hr = (reader.*get)(&var);
    if (pvt) *pvt = var.vt;
    if (hr == P::S_OK) {
        void* pv = nullptr;
        P::SafeArrayAccessData(var.parray, &pv);
        std::memcpy(record.m_arrBytes.data(), pv, record.m_arrBytes.size());
        P::SafeArrayUnaccessData(var.parray);
    }
    P::VariantClear(&var);
    return hr;
}

class ReadWriteDataTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const C::UntContent& content,
                                const std::string& sName = "run.unt") {
        std::filesystem::path path = m_dir / sName;
        C::WriteUntFile(path, content);
        return path;
    }
    P::ComPtr<D::IReadWriteData4> Open(const std::filesystem::path& path) {
        P::HRESULT hr = P::E_FAIL;
        auto pReader = OpenUnt(path, &hr);
        EXPECT_EQ(hr, P::S_OK) << TakeErrorDescription();
        return pReader;
    }
    ScratchDirectory m_dir;
};

// ---- Round trips ----

TEST_F(ReadWriteDataTest, RecordsComeBackByteForByteInArraysOfVariantType) {
    C::UntContent content = TwoTraces();
    auto pReader = Open(Write(content));
    D::PROCEDURESTRUCT method;
    D::SHORTHWDSETUP_2 instrument;
    P::VARTYPE vt = 0;
    ASSERT_EQ(ReadRecord(&D::IReadWriteData4::GetMethodInfo, *pReader, method, &vt), P::S_OK);
    EXPECT_EQ(vt, P::VT_ARRAY | P::VT_VARIANT);
    ASSERT_EQ(ReadRecord(&D::IReadWriteData4::GetInstrumentInfo, *pReader, instrument, &vt),
              P::S_OK);
    EXPECT_EQ(vt, P::VT_ARRAY | P::VT_VARIANT);
    EXPECT_EQ(method.m_arrBytes, content.method.m_arrBytes);
    EXPECT_EQ(instrument.m_arrBytes, content.instrument.m_arrBytes);
    EXPECT_EQ(method.FlowRate(), 0.5);
    EXPECT_EQ(instrument.OffsetLc2(), 10.0);
}

TEST_F(ReadWriteDataTest, TracesComeBackInFileOrderWithCodeSliceAndExactBits) {
    C::UntContent content = PatternedContent();
    const float fNaN = std::bit_cast<float>(0x7FC01234u);  // a NaN with a payload
    content.traces.push_back(
        {-32768,
         std::numeric_limits<double>::quiet_NaN(),
         {fNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()}});
    content.traces.push_back({32767, -std::numeric_limits<double>::infinity(), {1.0f}});
    content.traces.push_back({257, 1e-300, {}});
    content.traces.push_back({0, 0.25, {3.0f, 4.0f}});
    auto pReader = Open(Write(content));

    std::int16_t nTraces = -1;
    ASSERT_EQ(pReader->GetNumOfTraces(&nTraces), P::S_OK);
    ASSERT_EQ(nTraces, 4);
    for (std::int16_t i = 0; i < nTraces; ++i) {
        SCOPED_TRACE(i);
        const C::TraceRecord& expected = content.traces[static_cast<std::size_t>(i)];
        TraceRead read = ReadTrace(*pReader, i);
        ASSERT_EQ(read.m_hr, P::S_OK) << TakeErrorDescription();
        EXPECT_EQ(read.m_iCode, expected.kwTraceType);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read.m_dSlice),
                  std::bit_cast<std::uint64_t>(expected.dSliceWidth));
        ASSERT_EQ(read.m_arrValues.size(), expected.arrValues.size());
        for (std::size_t k = 0; k < read.m_arrValues.size(); ++k) {
            EXPECT_EQ(Bits(read.m_arrValues[k]), Bits(expected.arrValues[k])) << "point " << k;
        }
    }
}

TEST_F(ReadWriteDataTest, ZeroPointTraceGivesCountZeroAndNoBuffer) {
    C::UntContent content = PatternedContent();
    content.traces.push_back({4, 1.0, {}});
    auto pReader = Open(Write(content));
    TraceRead read = ReadTrace(*pReader, 0);
    EXPECT_EQ(read.m_hr, P::S_OK);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_TRUE(read.m_arrValues.empty());
    EXPECT_EQ(read.m_iCode, 4);
    EXPECT_EQ(read.m_dSlice, 1.0);
}

TEST_F(ReadWriteDataTest, FileWithoutTracesHasZeroTracesAndItsRecords) {
    C::UntContent content = PatternedContent();
    auto pReader = Open(Write(content));
    std::int16_t nTraces = -1;
    EXPECT_EQ(pReader->GetNumOfTraces(&nTraces), P::S_OK);
    EXPECT_EQ(nTraces, 0);
    D::PROCEDURESTRUCT method;
    EXPECT_EQ(ReadRecord(&D::IReadWriteData4::GetMethodInfo, *pReader, method), P::S_OK);
    EXPECT_EQ(method.m_arrBytes, content.method.m_arrBytes);
}

TEST_F(ReadWriteDataTest, LargestTraceCountReadsBackAndOneMoreIsRefusedByTheWriter) {
    C::UntContent content = PatternedContent();
    content.traces.resize(F::s_MaxTraceCount);
    content.traces.front() = {16, 0.0, {1.0f}};
    content.traces.back() = {4, 3.0, {2.0f, 3.0f}};
    auto pReader = Open(Write(content));
    std::int16_t nTraces = 0;
    ASSERT_EQ(pReader->GetNumOfTraces(&nTraces), P::S_OK);
    EXPECT_EQ(nTraces, 32767);
    EXPECT_THAT(ReadTrace(*pReader, 0).m_arrValues, ::testing::ElementsAre(1.0f));
    TraceRead last = ReadTrace(*pReader, 32766);
    EXPECT_EQ(last.m_iCode, 4);
    EXPECT_THAT(last.m_arrValues, ::testing::ElementsAre(2.0f, 3.0f));

    content.traces.emplace_back();
    EXPECT_THROW(C::WriteUntFile(m_dir / "more.unt", content), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "more.unt"));
}

TEST_F(ReadWriteDataTest, CallLayerRaisesWithTheComponentsDescription) {
    auto pReader = Open(Write(TwoTraces()));
    std::int32_t n = 0;
    float* pData = nullptr;
    double dSlice = 0.0;
    std::int16_t iCode = 0;
    try {
        D::ReaderCalls::GetTraceData(*pReader, &n, &pData, 7, &dSlice, &iCode);
        ADD_FAILURE() << "no error raised";
    } catch (const D::ComponentError& e) {
        EXPECT_EQ(e.Status(), P::E_INVALIDARG);
        ASSERT_TRUE(e.Description().has_value());
        EXPECT_THAT(*e.Description(), HasSubstr("trace 7"));
        EXPECT_THAT(*e.Description(), HasSubstr("run.unt"));
    }
    P::CoTaskMemFree(pData);
}

// ---- Object life and calls out of order ----

TEST_F(ReadWriteDataTest, InterfacesErrorInfoAndLiveCount) {
    std::int64_t nBefore = C::LiveObjectCount();
    auto pReader = Open(Write(TwoTraces()));
    EXPECT_EQ(C::LiveObjectCount(), nBefore + 1);
    P::ComPtr<P::ISupportErrorInfo> pSupport;
    ASSERT_EQ(P::QueryInterfaceTo(pReader.Get(), pSupport), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IReadWriteData), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IReadWriteData4), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IRead2D), P::S_FALSE);
    P::ComPtr<D::IRead2D2> pWrong;
    EXPECT_EQ(P::QueryInterfaceTo(pReader.Get(), pWrong), P::E_NOINTERFACE);
    pSupport.Reset();
    pReader.Reset();
    EXPECT_EQ(C::LiveObjectCount(), nBefore);
}

TEST_F(ReadWriteDataTest, RegistrationMayBeRepeatedAndServesBothClasses) {
    C::RegisterReaderComponent();
    C::RegisterReaderComponent();
    P::ComPtr<D::IReadWriteData4> pTraces;
    P::ComPtr<D::IRead2D2> pSpectra;
    EXPECT_EQ(D::ReaderCalls::CreateReaderObject(D::CLSID_ReadWriteData, pTraces), P::S_OK);
    EXPECT_EQ(D::ReaderCalls::CreateReaderObject(D::CLSID_Read2D, pSpectra), P::S_OK);
    P::ComPtr<D::IRead2D2> pCrossed;
    EXPECT_EQ(D::ReaderCalls::CreateReaderObject(D::CLSID_ReadWriteData, pCrossed),
              P::E_NOINTERFACE);
    EXPECT_FALSE(pCrossed);
}

TEST_F(ReadWriteDataTest, ReleasingTheLastReferenceClosesTheFile) {
    std::filesystem::path path = Write(TwoTraces());
    int nBefore = OpenDescriptorCount();
    auto pReader = Open(path);
    EXPECT_EQ(OpenDescriptorCount(), nBefore + 1);
    P::ComPtr<D::IReadWriteData4> pSecond(pReader.Get());
    pReader.Reset();
    EXPECT_EQ(OpenDescriptorCount(), nBefore + 1);  // one reference is left
    pSecond.Reset();
    EXPECT_EQ(OpenDescriptorCount(), nBefore);
}

TEST_F(ReadWriteDataTest, CallsWithoutAnOpenFileFailWithNotOpen) {
    std::filesystem::path path = Write(TwoTraces());
    auto pReader = Open(path);
    ASSERT_EQ(pReader->CloseFile(), P::S_OK);
    for (int iRound = 0; iRound < 2; ++iRound) {  // after CloseFile, then on a fresh object
        SCOPED_TRACE(iRound);
        std::int16_t nTraces = 0;
        EXPECT_EQ(pReader->GetNumOfTraces(&nTraces), C::DUZU2_E_NOT_OPEN);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr("no trace file is open"));
        EXPECT_EQ(ReadTrace(*pReader, 0).m_hr, C::DUZU2_E_NOT_OPEN);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr("GetTraceData"));
        D::PROCEDURESTRUCT method;
        EXPECT_EQ(ReadRecord(&D::IReadWriteData4::GetMethodInfo, *pReader, method),
                  C::DUZU2_E_NOT_OPEN);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr("GetMethodInfo"));
        EXPECT_EQ(pReader->CloseFile(), C::DUZU2_E_NOT_OPEN);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr("CloseFile"));
        pReader.Reset();
        ASSERT_EQ(D::ReaderCalls::CreateReaderObject(D::CLSID_ReadWriteData, pReader), P::S_OK);
    }
}

TEST_F(ReadWriteDataTest, SecondOpenIsRefusedAndTheFirstFileStaysOpen) {
    std::filesystem::path path = Write(TwoTraces());
    auto pReader = Open(path);
    P::Bstr bstrPath(path.string());
    EXPECT_EQ(pReader->OpenFileRead(bstrPath.Get()), C::DUZU2_E_ALREADY_OPEN);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("open already"));
    EXPECT_EQ(ReadTrace(*pReader, 1).m_hr, P::S_OK);
}

TEST_F(ReadWriteDataTest, NullOutPointersGiveEPointer) {
    auto pReader = Open(Write(TwoTraces()));
    std::int32_t n = 0;
    float* pData = nullptr;
    double dSlice = 0.0;
    std::int16_t iCode = 0;
    EXPECT_EQ(pReader->GetNumOfTraces(nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetTraceData(nullptr, &pData, 0, &dSlice, &iCode), P::E_POINTER);
    EXPECT_EQ(pReader->GetTraceData(&n, nullptr, 0, &dSlice, &iCode), P::E_POINTER);
    EXPECT_EQ(pReader->GetTraceData(&n, &pData, 0, nullptr, &iCode), P::E_POINTER);
    EXPECT_EQ(pReader->GetTraceData(&n, &pData, 0, &dSlice, nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetMethodInfo(nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetInstrumentInfo(nullptr), P::E_POINTER);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("null"));
}

TEST_F(ReadWriteDataTest, TraceIndexOutsideTheFileIsAnInvalidArgument) {
    auto pReader = Open(Write(TwoTraces()));
    for (std::int16_t i :
         {std::int16_t{-1}, std::int16_t{2}, std::int16_t{-32768}, std::int16_t{32767}}) {
        SCOPED_TRACE(i);
        TraceRead read = ReadTrace(*pReader, i);
        EXPECT_EQ(read.m_hr, P::E_INVALIDARG);
        EXPECT_TRUE(read.m_bNullBuffer);
        std::string sDescription = TakeErrorDescription();
        EXPECT_THAT(sDescription, HasSubstr("trace " + std::to_string(i)));
        EXPECT_THAT(sDescription, HasSubstr("2 traces"));
    }
}

TEST_F(ReadWriteDataTest, FilesThatCannotBeOpenedGiveTheSystemStatus) {
    std::filesystem::path file = Write(TwoTraces());
    struct Case {
        std::string m_sPath;
        P::HRESULT m_hr;
    };
    const Case arrCases[] = {
        {(m_dir / "missing.unt").string(), P::HRESULT_FILE_NOT_FOUND},
        {(m_dir / "no-such-dir" / "run.unt").string(), P::HRESULT_FILE_NOT_FOUND},
        {(file / "below-a-file.unt").string(), P::HRESULT_PATH_NOT_FOUND},
        {m_dir.Path().string(), P::E_ACCESSDENIED},  // a directory
        {"", P::E_INVALIDARG},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_sPath);
        P::HRESULT hr = P::S_OK;
        auto pReader = OpenUnt(c.m_sPath, &hr);
        EXPECT_EQ(hr, c.m_hr);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr(c.m_sPath));
    }
}

TEST_F(ReadWriteDataTest, PipeIsRefusedWithoutWaitingForAWriter) {
    std::filesystem::path pipe = m_dir / "pipe.unt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    P::HRESULT hr = P::S_OK;
    auto pReader = OpenUnt(pipe, &hr);  // a blocking open would hang here
    EXPECT_EQ(hr, P::E_ACCESSDENIED);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr(pipe.string()));
}

TEST_F(ReadWriteDataTest, FileNameWithANulIsRefusedNotCutShort) {
    std::filesystem::path file = Write(TwoTraces());
    P::ComPtr<D::IReadWriteData4> pReader;
    ASSERT_EQ(D::ReaderCalls::CreateReaderObject(D::CLSID_ReadWriteData, pReader), P::S_OK);
    std::string sName = file.string() + std::string("\0.bak", 5);
    P::Bstr bstrName(sName);
    EXPECT_EQ(pReader->OpenFileRead(bstrName.Get()), P::E_INVALIDARG);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("NUL"));
}

TEST_F(ReadWriteDataTest, UnreadableFileGivesAccessDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    std::filesystem::path path = Write(TwoTraces());
    std::filesystem::permissions(path, std::filesystem::perms::none);
    P::HRESULT hr = P::S_OK;
    auto pReader = OpenUnt(path, &hr);
    EXPECT_EQ(hr, P::E_ACCESSDENIED);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr(path.string()));
}

TEST_F(ReadWriteDataTest, ExhaustedTaskMemoryGivesOutOfMemoryAndLeaksNothing) {
    auto pReader = Open(Write(TwoTraces()));
    P::TaskMemFailAt(1, true);
    TraceRead read = ReadTrace(*pReader, 1);
    P::TaskMemFailAt(0);
    EXPECT_EQ(read.m_hr, P::E_OUTOFMEMORY);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("trace block 1"));
    EXPECT_EQ(ReadTrace(*pReader, 1).m_hr, P::S_OK);  // the object is still usable
}

TEST_F(ReadWriteDataTest, FailedSystemReadGivesReadFailed) {
    auto pReader = Open(Write(TwoTraces()));
    C::Testing::FailNthRead(1, EIO);
    TraceRead read = ReadTrace(*pReader, 1);
    C::Testing::FailNthRead(0, 0);
    EXPECT_EQ(read.m_hr, C::DUZU2_E_READ_FAILED);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("trace block 1"));
}

TEST_F(ReadWriteDataTest, FileShortenedAfterOpeningGivesTruncated) {
    std::filesystem::path path = Write(TwoTraces());
    auto pReader = Open(path);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2);
    TraceRead read = ReadTrace(*pReader, 1);
    EXPECT_EQ(read.m_hr, C::DUZU2_E_TRUNCATED);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("trace block 1"));
    EXPECT_EQ(ReadTrace(*pReader, 0).m_hr, P::S_OK);
}

// ---- Corrupt files ----

// Where a corruption is found: at opening, or when one part is read.
enum class Stage { Open, Method, Instrument, Trace0, Trace1 };

struct Corruption {
    const char* m_pszName;
    void (*m_change)(Bytes& file);
    Stage m_stage;
    P::HRESULT m_hr;
    const char* m_pszPlace;  // the description names this
};

void FlipByte(Bytes& file, std::size_t nAt) {
    file.at(nAt) ^= 0x10;
}
std::size_t TraceBlockAt(const Bytes& file, std::size_t iTrace) {
    return static_cast<std::size_t>(BlockOffset(file, s_FirstTraceEntry + iTrace));
}
void SetEntryField(Bytes& file, std::size_t iEntry, std::size_t nField, std::uint64_t nValue) {
    if (nField == F::s_EntryTypeOffset || nField == F::s_EntryFlagsOffset) {
        Store<std::uint32_t>(file, EntryPosition(file, iEntry) + nField,
                             static_cast<std::uint32_t>(nValue));
    } else {
        Store<std::uint64_t>(file, EntryPosition(file, iEntry) + nField, nValue);
    }
    RefreshDirectoryChecksum(file);
}

const Corruption g_arrCorruptions[] = {
    // Header bytes, as damaged on disk.
    {"signature", [](Bytes& f) { FlipByte(f, 3); }, Stage::Open, C::DUZU2_E_NOT_OUR_FORMAT,
     "signature"},
    {"format tag", [](Bytes& f) { FlipByte(f, F::s_FormatTagOffset); }, Stage::Open,
     C::DUZU2_E_NOT_OUR_FORMAT, "format tag"},
    {"header size byte", [](Bytes& f) { FlipByte(f, F::s_HeaderSizeOffset); }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"header flags byte", [](Bytes& f) { FlipByte(f, F::s_HeaderFlagsOffset); }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"block count high byte", [](Bytes& f) { FlipByte(f, F::s_BlockCountOffset + 3); }, Stage::Open,
     C::DUZU2_E_TRUNCATED, "directory"},
    {"block count low byte", [](Bytes& f) { f[F::s_BlockCountOffset] = 3; }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"directory offset high byte", [](Bytes& f) { FlipByte(f, F::s_DirectoryOffsetOffset + 5); },
     Stage::Open, C::DUZU2_E_TRUNCATED, "directory"},
    // Directory bytes and the directory checksum itself.
    {"directory entry type", [](Bytes& f) { FlipByte(f, EntryPosition(f, 3)); }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"directory entry size",
     [](Bytes& f) { FlipByte(f, EntryPosition(f, 2) + F::s_EntrySizeOffset); }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"directory checksum", [](Bytes& f) { FlipByte(f, EntryPosition(f, BlockCount(f))); },
     Stage::Open, C::DUZU2_E_CHECKSUM, "header and directory"},
    // Data bytes: found when the block is read, and only that block fails.
    {"method record byte",
     [](Bytes& f) { FlipByte(f, static_cast<std::size_t>(BlockOffset(f, s_MethodEntry)) + 1552); },
     Stage::Method, C::DUZU2_E_CHECKSUM, "method information block"},
    {"instrument record byte",
     [](Bytes& f) {
         FlipByte(f, static_cast<std::size_t>(BlockOffset(f, s_InstrumentEntry)) + 3615);
     },
     Stage::Instrument, C::DUZU2_E_CHECKSUM, "instrument information block"},
    {"trace code", [](Bytes& f) { FlipByte(f, TraceBlockAt(f, 1) + F::s_TraceCodeOffset); },
     Stage::Trace1, C::DUZU2_E_CHECKSUM, "trace block 1"},
    {"trace slice width",
     [](Bytes& f) { FlipByte(f, TraceBlockAt(f, 0) + F::s_TraceSliceWidthOffset + 7); },
     Stage::Trace0, C::DUZU2_E_CHECKSUM, "trace block 0"},
    {"trace value", [](Bytes& f) { FlipByte(f, TraceBlockAt(f, 1) + F::s_TraceHeadSize + 5); },
     Stage::Trace1, C::DUZU2_E_CHECKSUM, "trace block 1"},
    {"trace point count",
     [](Bytes& f) { FlipByte(f, TraceBlockAt(f, 1) + F::s_TracePointCountOffset); }, Stage::Trace1,
     C::DUZU2_E_BAD_BLOCK, "trace block 1"},
    {"2^31 points in a small file",
     [](Bytes& f) {
         Store<std::uint64_t>(f, TraceBlockAt(f, 1) + F::s_TracePointCountOffset, 0x80000000u);
         RefreshBlockChecksum(f, s_FirstTraceEntry + 1);
     },
     Stage::Trace1, C::DUZU2_E_BAD_BLOCK, "trace block 1"},
    // Fields made wrong with the checksums made right, to reach each structural check.
    {"newer version",
     [](Bytes& f) {
         Store<std::uint32_t>(f, F::s_VersionOffset, 0x201);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_VERSION, "0x201 is newer than this reader knows (0x200)"},
    {"older version",
     [](Bytes& f) {
         Store<std::uint32_t>(f, F::s_VersionOffset, 0x1ff);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_VERSION, "0x1ff is older"},
    {"header size",
     [](Bytes& f) {
         Store<std::uint16_t>(f, F::s_HeaderSizeOffset, 40);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_BAD_HEADER, "header size 40"},
    {"unknown header flag",
     [](Bytes& f) {
         Store<std::uint16_t>(f, F::s_HeaderFlagsOffset, 4);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_UNKNOWN_REQUIRED, "header flags 0x4"},
    {"directory inside the header",
     [](Bytes& f) { Store<std::uint64_t>(f, F::s_DirectoryOffsetOffset, 8); }, Stage::Open,
     C::DUZU2_E_BAD_HEADER, "inside the header"},
    {"block past the end",
     [](Bytes& f) {
         SetEntryField(f, s_FirstTraceEntry + 1, F::s_EntryOffsetOffset, f.size() - 4);
     },
     Stage::Open, C::DUZU2_E_TRUNCATED, "trace block 1: the block of"},
    {"2^33 bytes of values in a small file",
     [](Bytes& f) {
         SetEntryField(f, s_FirstTraceEntry, F::s_EntrySizeOffset,
                       (1ull << 33) + F::s_TraceHeadSize);
     },
     Stage::Open, C::DUZU2_E_TRUNCATED, "trace block 0"},
    {"offset plus size overflows",
     [](Bytes& f) { SetEntryField(f, s_FirstTraceEntry, F::s_EntrySizeOffset, ~0ull - 8); },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "overflows"},
    {"directory one byte before the header's end",
     [](Bytes& f) {
         Store<std::uint64_t>(f, F::s_DirectoryOffsetOffset, F::s_HeaderSize - 1);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_BAD_HEADER, "the directory offset 35 lies inside the header"},
    {"blocks overlap by one byte",
     [](Bytes& f) {
         SetEntryField(f, s_FirstTraceEntry + 1, F::s_EntryOffsetOffset,
                       BlockOffset(f, s_FirstTraceEntry) + BlockSize(f, s_FirstTraceEntry) - 1);
     },
     Stage::Open, C::DUZU2_E_OVERLAP, "overlap trace block 0"},
    // The last block grown by two bytes at the end of the file, its checksum made right: its
    // size is no longer its head and a whole number of values.
    {"block two bytes longer than its values",
     [](Bytes& f) {
         const std::size_t iEntry = s_FirstTraceEntry + 1;
         f.resize(f.size() + 2, 0);
         SetEntryField(f, iEntry, F::s_EntrySizeOffset, BlockSize(f, iEntry) + 2);
         RefreshBlockChecksum(f, iEntry);
     },
     Stage::Trace1, C::DUZU2_E_BAD_BLOCK, "trace block 1"},
    {"blocks overlap",
     [](Bytes& f) {
         SetEntryField(f, s_FirstTraceEntry + 1, F::s_EntryOffsetOffset,
                       BlockOffset(f, s_FirstTraceEntry) + 4);
     },
     Stage::Open, C::DUZU2_E_OVERLAP, "overlap"},
    {"block overlaps the directory",
     [](Bytes& f) { SetEntryField(f, s_MethodEntry, F::s_EntryOffsetOffset, DirectoryOffset(f)); },
     Stage::Open, C::DUZU2_E_OVERLAP, "the directory"},
    {"unknown required block",
     [](Bytes& f) { SetEntryField(f, s_FirstTraceEntry + 1, F::s_EntryTypeOffset, 0x63); },
     Stage::Open, C::DUZU2_E_UNKNOWN_REQUIRED, "type 0x63"},
    {"method record of the wrong size",
     [](Bytes& f) { SetEntryField(f, s_MethodEntry, F::s_EntrySizeOffset, 11567); }, Stage::Open,
     C::DUZU2_E_BAD_DIRECTORY, "not 11568"},
    {"no instrument record",
     [](Bytes& f) { SetEntryField(f, s_InstrumentEntry, F::s_EntryTypeOffset, F::s_BlockPadding); },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "no instrument information block"},
    {"trace block shorter than its head",
     [](Bytes& f) { SetEntryField(f, s_FirstTraceEntry + 1, F::s_EntrySizeOffset, 10); },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "trace block 1"},
};

class ReadWriteDataCorruptionTest : public ReadWriteDataTest,
                                    public ::testing::WithParamInterface<Corruption> {};

TEST_P(ReadWriteDataCorruptionTest, GivesTheDocumentedStatusAndNamesThePlace) {
    const Corruption& c = GetParam();
    std::filesystem::path path = Write(TwoTraces());
    Bytes file = ReadAll(path);
    c.m_change(file);
    WriteAll(path, file);

    P::HRESULT hr = P::S_OK;
    auto pReader = OpenUnt(path, &hr);
    if (c.m_stage == Stage::Open) {
        EXPECT_EQ(hr, c.m_hr);
        std::string sDescription = TakeErrorDescription();
        EXPECT_THAT(sDescription, HasSubstr(path.string()));
        EXPECT_THAT(sDescription, HasSubstr(c.m_pszPlace));
        std::int16_t nTraces = 0;
        EXPECT_EQ(pReader->GetNumOfTraces(&nTraces), C::DUZU2_E_NOT_OPEN);  // nothing half-open
        return;
    }
    ASSERT_EQ(hr, P::S_OK) << TakeErrorDescription();
    P::TaskMemFailAt(0);
    P::HRESULT hrRead = P::S_OK;
    bool bNullBuffer = true;
    switch (c.m_stage) {
        case Stage::Method: {
            D::PROCEDURESTRUCT method;
            hrRead = ReadRecord(&D::IReadWriteData4::GetMethodInfo, *pReader, method);
            break;
        }
        case Stage::Instrument: {
            D::SHORTHWDSETUP_2 instrument;
            hrRead = ReadRecord(&D::IReadWriteData4::GetInstrumentInfo, *pReader, instrument);
            break;
        }
        default: {
            std::int16_t iTrace = c.m_stage == Stage::Trace0 ? 0 : 1;
            P::TaskMemFailAt(1);  // an allocation before the refusal would show as out of memory
            TraceRead read = ReadTrace(*pReader, iTrace);
            if (c.m_hr != C::DUZU2_E_CHECKSUM) {
                EXPECT_EQ(P::TaskMemFailuresFired(), 0);
            }
            P::TaskMemFailAt(0);
            if (c.m_hr == C::DUZU2_E_CHECKSUM) read = ReadTrace(*pReader, iTrace);
            hrRead = read.m_hr;
            bNullBuffer = read.m_bNullBuffer;
            EXPECT_EQ(ReadTrace(*pReader, iTrace == 0 ? 1 : 0).m_hr, P::S_OK) << "the other trace";
            break;
        }
    }
    EXPECT_EQ(hrRead, c.m_hr);
    EXPECT_TRUE(bNullBuffer);
    std::string sDescription = TakeErrorDescription();
    EXPECT_THAT(sDescription, HasSubstr(path.string()));
    EXPECT_THAT(sDescription, HasSubstr(c.m_pszPlace));
}

INSTANTIATE_TEST_SUITE_P(Unt, ReadWriteDataCorruptionTest, ::testing::ValuesIn(g_arrCorruptions),
                         [](const auto& info) {
                             std::string sName = info.param.m_pszName;
                             for (char& ch : sName) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return sName;
                         });

TEST_F(ReadWriteDataTest, EveryTruncationIsRefusedAtOpening) {
    std::filesystem::path path = Write(TwoTraces());
    Bytes file = ReadAll(path);
    // A sample: every byte of header and directory, and both sides of each block boundary.
    std::vector<std::size_t> arrLengths;
    for (std::size_t n = 0; n <= EntryPosition(file, BlockCount(file)) + F::s_DirectoryChecksumSize;
         ++n) {
        arrLengths.push_back(n);
    }
    for (std::size_t i = 0; i < BlockCount(file); ++i) {
        auto nEnd = static_cast<std::size_t>(BlockOffset(file, i) + BlockSize(file, i));
        arrLengths.insert(arrLengths.end(),
                          {nEnd - 1, nEnd - 4, static_cast<std::size_t>(BlockOffset(file, i)) + 1});
    }
    for (std::size_t nLength : arrLengths) {
        if (nLength >= file.size()) continue;
        SCOPED_TRACE(nLength);
        WriteAll(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nLength)));
        P::HRESULT hr = P::S_OK;
        auto pReader = OpenUnt(path, &hr);
        EXPECT_EQ(hr, C::DUZU2_E_TRUNCATED);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr(path.string()));
    }
}

// ---- Traces read in pieces ----

// A trace whose values span two and a half read pieces, so that it has two piece boundaries
// inside it and a short last piece.
constexpr std::size_t s_PieceFloats = C::BlockFile::s_PieceSize / F::s_ValueSize;
constexpr std::size_t s_PiecedPoints = 2 * s_PieceFloats + s_PieceFloats / 2;

C::UntContent PiecedTrace() {
    C::UntContent content = PatternedContent();
    std::vector<float> arrValues(s_PiecedPoints);
    for (std::size_t i = 0; i < arrValues.size(); ++i)
        arrValues[i] = static_cast<float>(i) * 0.25f + 1.0f;
    content.traces.push_back({4, 0.5, std::move(arrValues)});
    return content;
}

// The file position of value i of trace 0.
std::size_t PiecedValueAt(const Bytes& file, std::size_t i) {
    return TraceBlockAt(file, 0) + F::s_TraceHeadSize + i * F::s_ValueSize;
}

TEST_F(ReadWriteDataTest, TraceOfSeveralPiecesComesBackBitForBit) {
    C::UntContent content = PiecedTrace();
    auto pReader = Open(Write(content));
    TraceRead read = ReadTrace(*pReader, 0);
    ASSERT_EQ(read.m_hr, P::S_OK) << TakeErrorDescription();
    ASSERT_EQ(read.m_arrValues.size(), s_PiecedPoints);
    EXPECT_EQ(std::memcmp(read.m_arrValues.data(), content.traces[0].arrValues.data(),
                          s_PiecedPoints * sizeof(float)),
              0);
    EXPECT_EQ(read.m_iCode, 4);
    EXPECT_EQ(read.m_dSlice, 0.5);
}

// A damaged byte anywhere in the values, on either side of a piece boundary or in the short
// last piece, is found before anything is handed out; the buffer is freed (the leak check).
TEST_F(ReadWriteDataTest, ChecksumMismatchInAnyPieceIsFoundBeforeTheTraceIsHandedOut) {
    struct Case {
        const char* m_pszName;
        std::size_t m_iValue;  // the value whose first byte is damaged
    };
    const Case arrCases[] = {
        {"first value", 0},
        {"last value of the first piece", s_PieceFloats - 1},
        {"first value of the second piece", s_PieceFloats},
        {"last value of the second piece", 2 * s_PieceFloats - 1},
        {"first value of the last piece", 2 * s_PieceFloats},
        {"inside the last piece", 2 * s_PieceFloats + 77},
        {"last value", s_PiecedPoints - 1},
    };
    std::filesystem::path path = Write(PiecedTrace());
    const Bytes original = ReadAll(path);
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_pszName);
        Bytes file = original;
        FlipByte(file, PiecedValueAt(file, c.m_iValue));
        WriteAll(path, file);
        auto pReader = Open(path);
        TraceRead read = ReadTrace(*pReader, 0);
        EXPECT_EQ(read.m_hr, C::DUZU2_E_CHECKSUM);
        EXPECT_TRUE(read.m_bNullBuffer);
        EXPECT_THAT(TakeErrorDescription(),
                    HasSubstr(path.string() + ": trace block 0: checksum mismatch in bytes"));
        EXPECT_EQ(P::TaskMemLiveCount(), 0);
    }
}

// A failure in a later piece (a failed read, or the file cut inside the last piece after it was
// opened) gives the status of the whole-trace read and leaves nothing allocated.
TEST_F(ReadWriteDataTest, FailureInALaterPieceGivesTheStatusAndFreesTheBuffer) {
    std::filesystem::path path = Write(PiecedTrace());
    {
        auto pReader = Open(path);
        C::Testing::FailNthRead(3, EIO);  // the head, the first piece, then the second piece
        TraceRead read = ReadTrace(*pReader, 0);
        C::Testing::FailNthRead(0, 0);
        EXPECT_EQ(read.m_hr, C::DUZU2_E_READ_FAILED);
        EXPECT_TRUE(read.m_bNullBuffer);
        EXPECT_THAT(TakeErrorDescription(),
                    HasSubstr(path.string() + ": trace block 0: cannot read"));
        EXPECT_EQ(P::TaskMemLiveCount(), 0);
        EXPECT_EQ(ReadTrace(*pReader, 0).m_hr, P::S_OK);
    }
    auto pReader = Open(path);
    Bytes file = ReadAll(path);
    std::filesystem::resize_file(path, PiecedValueAt(file, 2 * s_PieceFloats + 5));
    TraceRead read = ReadTrace(*pReader, 0);
    EXPECT_EQ(read.m_hr, C::DUZU2_E_TRUNCATED);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_THAT(TakeErrorDescription(),
                HasSubstr(path.string() + ": trace block 0: the file ended inside the block"));
    EXPECT_EQ(P::TaskMemLiveCount(), 0);
}

TEST_F(ReadWriteDataTest, UnknownOptionalBlocksAndPaddingAreSkipped) {
    C::UntContent content = TwoTraces();
    Bytes written = ReadAll(Write(content));
    // The same content by hand, in another order, with blocks this reader does not know.
    auto blockBytes = [&](std::size_t iEntry) {
        auto nOffset = static_cast<std::ptrdiff_t>(BlockOffset(written, iEntry));
        return Bytes(
            written.begin() + nOffset,
            written.begin() + nOffset + static_cast<std::ptrdiff_t>(BlockSize(written, iEntry)));
    };
    Bytes file = BuildContainer(F::s_arrUntTag, F::s_UntVersion,
                                {{0x77, 0, {1, 2, 3}},
                                 {F::s_BlockTrace, 1, blockBytes(2)},
                                 {F::s_BlockPadding, 0, Bytes(64, 0)},
                                 {F::s_BlockInstrumentInfo, 1, blockBytes(1)},
                                 {F::s_BlockTrace, 1, blockBytes(3)},
                                 {F::s_BlockMethodInfo, 1, blockBytes(0)},
                                 {0x78, 0, {}}});
    WriteAll(m_dir / "extended.unt", file);
    auto pReader = Open(m_dir / "extended.unt");
    std::int16_t nTraces = 0;
    ASSERT_EQ(pReader->GetNumOfTraces(&nTraces), P::S_OK);
    EXPECT_EQ(nTraces, 2);
    EXPECT_THAT(ReadTrace(*pReader, 1).m_arrValues,
                ::testing::ElementsAre(10.0f, 20.0f, 30.0f, 40.0f));
    D::PROCEDURESTRUCT method;
    ASSERT_EQ(ReadRecord(&D::IReadWriteData4::GetMethodInfo, *pReader, method), P::S_OK);
    EXPECT_EQ(method.m_arrBytes, content.method.m_arrBytes);
}

TEST_F(ReadWriteDataTest, DoubledRecordAndTooManyTracesAreRefused) {
    Bytes method(F::s_MethodInfoSize, 0), instrument(F::s_InstrumentInfoSize, 0);
    Bytes doubled = BuildContainer(F::s_arrUntTag, F::s_UntVersion,
                                   {{F::s_BlockMethodInfo, 1, method},
                                    {F::s_BlockInstrumentInfo, 1, instrument},
                                    {F::s_BlockMethodInfo, 1, method}});
    WriteAll(m_dir / "doubled.unt", doubled);
    P::HRESULT hr = P::S_OK;
    auto pReader = OpenUnt(m_dir / "doubled.unt", &hr);
    EXPECT_EQ(hr, C::DUZU2_E_BAD_DIRECTORY);
    EXPECT_THAT(TakeErrorDescription(),
                HasSubstr("method information block: the directory names it twice"));

    std::vector<RawBlock> arrBlocks{{F::s_BlockMethodInfo, 1, method},
                                    {F::s_BlockInstrumentInfo, 1, instrument}};
    Bytes emptyTrace(F::s_TraceHeadSize, 0);
    arrBlocks.resize(arrBlocks.size() + F::s_MaxTraceCount + 1,
                     RawBlock{F::s_BlockTrace, 1, emptyTrace});
    WriteAll(m_dir / "many.unt", BuildContainer(F::s_arrUntTag, F::s_UntVersion, arrBlocks));
    pReader = OpenUnt(m_dir / "many.unt", &hr);
    EXPECT_EQ(hr, C::DUZU2_E_BAD_DIRECTORY);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("more than 32767 traces"));
}

TEST_F(ReadWriteDataTest, SpectraFileIsNotATraceFile) {
    C::U2Content u2;
    C::WriteU2File(m_dir / "run.u2", u2);
    P::HRESULT hr = P::S_OK;
    auto pReader = OpenUnt(m_dir / "run.u2", &hr);
    EXPECT_EQ(hr, C::DUZU2_E_NOT_OUR_FORMAT);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("\"U2D1\""));
}

// ---- Directories that claim more than was written ----

// A header alone, claiming a directory that fills the rest of a sparse file of nLength bytes.
std::filesystem::path SparseFileClaimingItsWholeLength(const std::filesystem::path& path,
                                                       std::uint64_t nLength) {
    Bytes header(F::s_HeaderSize, 0);
    std::copy(F::s_arrSignature.begin(), F::s_arrSignature.end(), header.begin());
    std::copy(F::s_arrUntTag.begin(), F::s_arrUntTag.end(), header.begin() + F::s_FormatTagOffset);
    Store<std::uint16_t>(header, F::s_HeaderSizeOffset,
                         static_cast<std::uint16_t>(F::s_HeaderSize));
    Store<std::uint32_t>(
        header, F::s_BlockCountOffset,
        static_cast<std::uint32_t>((nLength - F::s_HeaderSize - F::s_DirectoryChecksumSize) /
                                   F::s_EntrySize));
    Store<std::uint64_t>(header, F::s_DirectoryOffsetOffset, F::s_HeaderSize);
    Store<std::uint32_t>(header, F::s_VersionOffset, F::s_UntVersion);
    WriteAll(path, header);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(nLength)), 0);
    return path;
}

// The directory of a 1 GiB file of holes is refused by its checksum, and reading it to find that
// out takes no memory in proportion to it (nor would it for a larger one: the bound is that of
// a piece of the directory).
TEST_F(ReadWriteDataTest, DirectoryFillingASparseFileIsRefusedByItsChecksumInLittleMemory) {
    const std::uint64_t nLength = std::uint64_t{1} << 30;
    std::filesystem::path path = SparseFileClaimingItsWholeLength(m_dir / "sparse.unt", nLength);
    P::HRESULT hr = P::S_OK;
    std::optional<std::int64_t> nGrowth = PeakResidentGrowth([&] { OpenUnt(path, &hr); });
    EXPECT_EQ(hr, C::DUZU2_E_CHECKSUM);
    EXPECT_THAT(
        TakeErrorDescription(),
        HasSubstr(path.string() + ": checksum mismatch in the header and directory (directory at "
                                  "bytes 36 to "));
    if (!nGrowth) GTEST_SKIP() << "the system cannot reset the peak resident set";
    EXPECT_LT(*nGrowth, std::int64_t{64} << 20) << "bytes made resident while opening";
}

// A directory larger than the piece it is read in: the checksum covers every piece, and the
// entries kept are those it covered.
TEST_F(ReadWriteDataTest, DirectoryOfManyPiecesIsCheckedWholeAndReadBackInOrder) {
    C::UntContent content;
    constexpr std::size_t s_Traces = 5000;  // 5002 entries: three pieces of 2048
    for (std::size_t i = 0; i < s_Traces; ++i) {
        content.traces.push_back({4, 1.0, {static_cast<float>(i)}});
    }
    std::filesystem::path path = Write(content);
    auto pReader = Open(path);
    std::int16_t nTraces = 0;
    ASSERT_EQ(pReader->GetNumOfTraces(&nTraces), P::S_OK);
    EXPECT_EQ(nTraces, static_cast<std::int16_t>(s_Traces));
    for (std::int16_t i : {std::int16_t{0}, std::int16_t{2047}, std::int16_t{2048},
                           std::int16_t{4095}, std::int16_t{4096}, std::int16_t{4999}}) {
        EXPECT_THAT(ReadTrace(*pReader, i).m_arrValues,
                    ::testing::ElementsAre(static_cast<float>(i)));
    }
    pReader->CloseFile();

    Bytes file = ReadAll(path);
    for (std::size_t iEntry : {std::size_t{10}, std::size_t{3000}, std::size_t{5001}}) {
        SCOPED_TRACE(iEntry);
        Bytes damaged = file;
        damaged.at(EntryPosition(damaged, iEntry) + F::s_EntrySizeOffset) ^= 0x04;
        WriteAll(m_dir / "damaged.unt", damaged);
        P::HRESULT hr = P::S_OK;
        OpenUnt(m_dir / "damaged.unt", &hr);
        EXPECT_EQ(hr, C::DUZU2_E_CHECKSUM);
        EXPECT_THAT(TakeErrorDescription(),
                    HasSubstr("checksum mismatch in the header and directory"));
    }
}

}  // namespace
}  // namespace DuzU2Test
