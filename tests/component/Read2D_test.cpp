// Read2D: .u2 files of both versions written by the writer read back through IRead2D2, the
// times of each version, failure statuses and corrupt files.
#include "component/Read2D.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

#include "component/AcquisitionWriter.h"
#include "component/FileFormat.h"
#include "component/PosixFile.h"
#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "contracts/ReaderCalls.h"
#include "platform/Bstr.h"
#include "platform/ErrorInfo.h"
#include "platform/TaskMemory.h"
#include "tests/component/ComponentTestSupport.h"

namespace DuzU2Test {
namespace {

namespace C = Norv::Pevo::Component;
namespace F = Norv::Pevo::Component::FileFormat;
namespace P = Norv::Pevo::Platform;
namespace D = Norv::Pevo::Lc::DuzU2;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::size_t s_InfoEntry = 0;
constexpr std::size_t s_FirstSpectrumEntry = 1;

struct SpectrumRead {
    P::HRESULT m_hr = P::S_OK;
    std::vector<float> m_arrValues;
    bool m_bNullBuffer = false;
};

SpectrumRead ReadSpectrum(D::IRead2D2& reader, std::int32_t i) {
    SpectrumRead read;
    std::int32_t n = -1;
    float* pData = nullptr;
    read.m_hr = reader.GetSpektrumData(i, &n, &pData);
    read.m_bNullBuffer = pData == nullptr;
    if (pData) read.m_arrValues.assign(pData, pData + n);
    P::CoTaskMemFree(pData);
    return read;
}

double SpectTime(D::IRead2D2& reader, std::int32_t i, P::HRESULT* phr = nullptr) {
    double dTime = -1.0;
    P::HRESULT hr = reader.GetSpectTime(i, &dTime);
    if (phr) {
        *phr = hr;
    } else {
        EXPECT_EQ(hr, P::S_OK) << TakeErrorDescription();
    }
    return dTime;
}

C::U2Content ThreeSpectra(std::uint32_t uVersion) {
    C::U2Content content;
    content.version = uVersion;
    content.dUvMin = 190.0;
    content.dUvMax = 400.0;
    content.iPointsPerSpectrum = 3;
    content.dTimeMinMinutes = 1.0;
    content.dTimeMaxMinutes = 2.0;
    content.spectra.push_back({60000.0, {1.0f, 2.0f, 3.0f}});
    content.spectra.push_back({90000.0, {4.0f, 5.0f, 6.0f}});
    content.spectra.push_back({120000.0, {7.0f, 8.0f, 9.0f}});
    return content;
}

class Read2DTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const C::U2Content& content, const std::string& sName = "run.u2") {
        std::filesystem::path path = m_dir / sName;
        C::WriteU2File(path, content);
        return path;
    }
    P::ComPtr<D::IRead2D2> Open(const std::filesystem::path& path) {
        P::HRESULT hr = P::E_FAIL;
        auto pReader = OpenU2(path, &hr);
        EXPECT_EQ(hr, P::S_OK) << TakeErrorDescription();
        return pReader;
    }
    ScratchDirectory m_dir;
};

// ---- Round trips ----

TEST_F(Read2DTest, RangesCountsAndIntensitiesComeBack) {
    for (std::uint32_t uVersion : {F::s_U2VersionDerivedTimes, F::s_U2VersionStoredTimes}) {
        SCOPED_TRACE(uVersion);
        C::U2Content content = ThreeSpectra(uVersion);
        content.spectra[1].arrIntensities = {std::numeric_limits<float>::quiet_NaN(),
                                             -std::numeric_limits<float>::infinity()};
        auto pReader = Open(Write(content));
        double dMin = 0.0, dMax = 0.0;
        ASSERT_EQ(pReader->GetUVMinMax(&dMin, &dMax), P::S_OK);
        EXPECT_EQ(dMin, 190.0);
        EXPECT_EQ(dMax, 400.0);
        ASSERT_EQ(pReader->GetTimeMinMax(&dMin, &dMax), P::S_OK);
        EXPECT_EQ(dMin, 1.0);
        EXPECT_EQ(dMax, 2.0);
        std::int32_t n = 0;
        ASSERT_EQ(pReader->GetPointsPerSpectra(&n), P::S_OK);
        EXPECT_EQ(n, 3);
        ASSERT_EQ(pReader->GetNumOfSpectra(&n), P::S_OK);
        EXPECT_EQ(n, 3);
        EXPECT_THAT(ReadSpectrum(*pReader, 0).m_arrValues, ElementsAre(1.0f, 2.0f, 3.0f));
        SpectrumRead second = ReadSpectrum(*pReader, 1);  // its own point count, 2
        ASSERT_EQ(second.m_arrValues.size(), 2u);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(second.m_arrValues[0]),
                  std::bit_cast<std::uint32_t>(content.spectra[1].arrIntensities[0]));
        EXPECT_EQ(second.m_arrValues[1], -std::numeric_limits<float>::infinity());
        EXPECT_THAT(ReadSpectrum(*pReader, 2).m_arrValues, ElementsAre(7.0f, 8.0f, 9.0f));
    }
}

TEST_F(Read2DTest, Version100DerivesTimesFromTheRangeAsTheSpectraWrapperDoes) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionDerivedTimes);
    content.dTimeMinMinutes = 0.1;
    content.dTimeMaxMinutes = 0.7;
    content.spectra.resize(7);
    auto pReader = Open(Write(content));
    double dStep = (0.7 - 0.1) / 6.0 * 60000.0;
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(SpectTime(*pReader, i), 0.1 * 60000.0 + dStep * i) << i;  // exactly, not nearly
    }
}

TEST_F(Read2DTest, Version100WithOneSpectrumHasTheStartTime) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionDerivedTimes);
    content.spectra.resize(1);
    auto pReader = Open(Write(content));
    EXPECT_EQ(SpectTime(*pReader, 0), 60000.0);
}

TEST_F(Read2DTest, Version101ReturnsTheStoredTimes) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionStoredTimes);
    content.spectra[2].dTimeMs = std::numeric_limits<double>::quiet_NaN();
    content.spectra[1].dTimeMs = -5.5;
    auto pReader = Open(Write(content));
    EXPECT_EQ(SpectTime(*pReader, 0), 60000.0);
    EXPECT_EQ(SpectTime(*pReader, 1), -5.5);
    EXPECT_TRUE(std::isnan(SpectTime(*pReader, 2)));
}

TEST_F(Read2DTest, FileWithoutSpectraAndEmptySpectra) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionStoredTimes);
    content.spectra.clear();
    auto pReader = Open(Write(content));
    std::int32_t n = -1;
    ASSERT_EQ(pReader->GetNumOfSpectra(&n), P::S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::E_INVALIDARG);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum 0 does not exist"));

    content.spectra.push_back({1.0, {}});
    pReader = Open(Write(content, "empty-spectrum.u2"));
    SpectrumRead read = ReadSpectrum(*pReader, 0);
    EXPECT_EQ(read.m_hr, P::S_OK);
    EXPECT_TRUE(read.m_bNullBuffer);
}

TEST_F(Read2DTest, FileOfTheLengthThatMeansNoSpectraIsPaddedAway) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionDerivedTimes);
    // Header 36, directory 2 * 32 + 8, information 48, spectrum head 8: 164 bytes before values.
    content.spectra = {{0.0, std::vector<float>((7168 - 164) / 4, 1.5f)}};
    std::filesystem::path path = Write(content);
    EXPECT_NE(std::filesystem::file_size(path), 7168u);
    auto pReader = Open(path);
    EXPECT_EQ(ReadSpectrum(*pReader, 0).m_arrValues.size(), (7168u - 164u) / 4u);
}

// Points per spectrum size the wavelength axis a caller builds: up to the file's length in
// float32 values they are the file's business (spectra may hold other counts), beyond it the
// file is refused before anyone allocates for them.
TEST_F(Read2DTest, PointsPerSpectrumUpToWhatTheFileHasRoomForAreAnswered) {
    std::filesystem::path path = Write(ThreeSpectra(F::s_U2VersionDerivedTimes));
    Bytes file = ReadAll(path);
    const auto nMost = static_cast<std::int32_t>(file.size() / 4);
    Store<std::int32_t>(
        file, static_cast<std::size_t>(BlockOffset(file, s_InfoEntry)) + F::s_InfoPointsOffset,
        nMost);
    RefreshBlockChecksum(file, s_InfoEntry);
    WriteAll(path, file);
    auto pReader = Open(path);
    std::int32_t n = 0;
    ASSERT_EQ(pReader->GetPointsPerSpectra(&n), P::S_OK);
    EXPECT_EQ(n, nMost);
}

TEST_F(Read2DTest, WriterRefusesContentTheFormatCannotHold) {
    C::U2Content content = ThreeSpectra(F::s_U2VersionDerivedTimes);
    content.iPointsPerSpectrum = -1;
    EXPECT_THROW(Write(content), std::invalid_argument);
    EXPECT_TRUE(m_dir.Names().empty());
}

// ---- Object life, errors ----

TEST_F(Read2DTest, ErrorInfoIsDeclaredPerInterfaceAndReachesTheCallLayer) {
    auto pReader = Open(Write(ThreeSpectra(F::s_U2VersionStoredTimes)));
    P::ComPtr<P::ISupportErrorInfo> pSupport;
    ASSERT_EQ(P::QueryInterfaceTo(pReader.Get(), pSupport), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IRead2D), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IRead2D2), P::S_OK);
    EXPECT_EQ(pSupport->InterfaceSupportsErrorInfo(D::IID_IReadWriteData), P::S_FALSE);
    try {
        D::ReaderCalls::GetSpectTime(*pReader, 3);
        ADD_FAILURE() << "no error raised";
    } catch (const D::ComponentError& e) {
        EXPECT_EQ(e.Status(), P::E_INVALIDARG);
        ASSERT_TRUE(e.Description().has_value());
        EXPECT_THAT(*e.Description(),
                    HasSubstr("spectrum 3 does not exist (the file holds 3 spectra)"));
    }
}

TEST_F(Read2DTest, CallsWithoutAnOpenFileAndNullPointers) {
    auto pReader = Open(Write(ThreeSpectra(F::s_U2VersionDerivedTimes)));
    double d1 = 0.0, d2 = 0.0;
    std::int32_t n = 0;
    float* pData = nullptr;
    EXPECT_EQ(pReader->GetUVMinMax(nullptr, &d2), P::E_POINTER);
    EXPECT_EQ(pReader->GetTimeMinMax(&d1, nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetNumOfSpectra(nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetPointsPerSpectra(nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetSpektrumData(0, nullptr, &pData), P::E_POINTER);
    EXPECT_EQ(pReader->GetSpektrumData(0, &n, nullptr), P::E_POINTER);
    EXPECT_EQ(pReader->GetSpectTime(0, nullptr), P::E_POINTER);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("null"));

    ASSERT_EQ(pReader->CloseFile(), P::S_OK);
    EXPECT_EQ(pReader->GetUVMinMax(&d1, &d2), C::DUZU2_E_NOT_OPEN);
    EXPECT_EQ(pReader->GetTimeMinMax(&d1, &d2), C::DUZU2_E_NOT_OPEN);
    EXPECT_EQ(pReader->GetNumOfSpectra(&n), C::DUZU2_E_NOT_OPEN);
    EXPECT_EQ(pReader->GetPointsPerSpectra(&n), C::DUZU2_E_NOT_OPEN);
    EXPECT_EQ(ReadSpectrum(*pReader, 0).m_hr, C::DUZU2_E_NOT_OPEN);
    P::HRESULT hr = P::S_OK;
    SpectTime(*pReader, 0, &hr);
    EXPECT_EQ(hr, C::DUZU2_E_NOT_OPEN);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("GetSpectTime: no spectra file is open"));
    EXPECT_EQ(pReader->CloseFile(), C::DUZU2_E_NOT_OPEN);
}

TEST_F(Read2DTest, ReleasingTheLastReferenceClosesTheFile) {
    std::filesystem::path path = Write(ThreeSpectra(F::s_U2VersionDerivedTimes));
    int nBefore = OpenDescriptorCount();
    std::int64_t nObjects = C::LiveObjectCount();
    auto pReader = Open(path);
    EXPECT_EQ(OpenDescriptorCount(), nBefore + 1);
    EXPECT_EQ(C::LiveObjectCount(), nObjects + 1);
    pReader.Reset();
    EXPECT_EQ(OpenDescriptorCount(), nBefore);
    EXPECT_EQ(C::LiveObjectCount(), nObjects);
}

TEST_F(Read2DTest, ExhaustedTaskMemoryGivesOutOfMemory) {
    auto pReader = Open(Write(ThreeSpectra(F::s_U2VersionDerivedTimes)));
    P::TaskMemFailAt(1);
    SpectrumRead read = ReadSpectrum(*pReader, 2);
    P::TaskMemFailAt(0);
    EXPECT_EQ(read.m_hr, P::E_OUTOFMEMORY);
    EXPECT_TRUE(read.m_bNullBuffer);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum 2"));
}

TEST_F(Read2DTest, OpenFailuresAndASecondOpen) {
    std::filesystem::path path = Write(ThreeSpectra(F::s_U2VersionDerivedTimes));
    P::HRESULT hr = P::S_OK;
    auto pMissing = OpenU2(m_dir / "missing.u2", &hr);
    EXPECT_EQ(hr, P::HRESULT_FILE_NOT_FOUND);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("missing.u2"));
    auto pReader = Open(path);
    P::Bstr bstrPath(path.string());
    EXPECT_EQ(pReader->OpenFile(bstrPath.Get()), C::DUZU2_E_ALREADY_OPEN);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("open already"));
    std::int32_t n = 0;
    EXPECT_EQ(pReader->GetNumOfSpectra(&n), P::S_OK);
    EXPECT_EQ(n, 3);
}

TEST_F(Read2DTest, ReadFailuresAfterOpeningNameTheSpectrum) {
    std::filesystem::path path = Write(ThreeSpectra(F::s_U2VersionStoredTimes));
    auto pReader = Open(path);
    C::Testing::FailNthRead(1, EIO);
    SpectrumRead read = ReadSpectrum(*pReader, 1);
    C::Testing::FailNthRead(0, 0);
    EXPECT_EQ(read.m_hr, C::DUZU2_E_READ_FAILED);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum 1"));

    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    EXPECT_EQ(ReadSpectrum(*pReader, 2).m_hr, C::DUZU2_E_TRUNCATED);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum 2"));
    P::HRESULT hr = P::S_OK;
    SpectTime(*pReader, 2, &hr);
    EXPECT_EQ(hr, C::DUZU2_E_TRUNCATED);
    EXPECT_EQ(SpectTime(*pReader, 1), 90000.0);
}

// ---- Corrupt files ----

enum class Stage { Open, Spectrum1, Time1 };

struct Corruption {
    const char* m_pszName;
    std::uint32_t m_uVersion;
    void (*m_change)(Bytes& file);
    Stage m_stage;
    P::HRESULT m_hr;
    const char* m_pszPlace;
};

std::size_t SpectrumBlockAt(const Bytes& file, std::size_t i) {
    return static_cast<std::size_t>(BlockOffset(file, s_FirstSpectrumEntry + i));
}
std::size_t InfoAt(const Bytes& file) {
    return static_cast<std::size_t>(BlockOffset(file, s_InfoEntry));
}

const Corruption g_arrCorruptions[] = {
    {"trace file tag", 0x100,
     [](Bytes& f) { std::copy(F::s_arrUntTag.begin(), F::s_arrUntTag.end(), f.begin() + 12); },
     Stage::Open, C::DUZU2_E_NOT_OUR_FORMAT, "format tag \"UNT1\""},
    {"newer version", 0x101,
     [](Bytes& f) {
         Store<std::uint32_t>(f, F::s_VersionOffset, 0x102);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_VERSION, "0x102 is newer than this reader knows (0x101)"},
    {"directory byte", 0x100, [](Bytes& f) { f.at(EntryPosition(f, 1) + 9) ^= 1; }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "header and directory"},
    {"information byte", 0x100, [](Bytes& f) { f.at(InfoAt(f) + 3) ^= 1; }, Stage::Open,
     C::DUZU2_E_CHECKSUM, "spectra information block"},
    {"negative points per spectrum", 0x100,
     [](Bytes& f) {
         Store<std::int32_t>(f, InfoAt(f) + F::s_InfoPointsOffset, -3);
         RefreshBlockChecksum(f, s_InfoEntry);
     },
     Stage::Open, C::DUZU2_E_BAD_BLOCK, "-3 points per spectrum"},
    {"points per spectrum the file has no room for", 0x100,
     [](Bytes& f) {
         Store<std::int32_t>(f, InfoAt(f) + F::s_InfoPointsOffset, 0x7FFFFFFF);
         RefreshBlockChecksum(f, s_InfoEntry);
     },
     Stage::Open, C::DUZU2_E_BAD_BLOCK, "2147483647 points per spectrum need 8589934588 bytes"},
    {"points per spectrum one more than the file has room for", 0x101,
     [](Bytes& f) {
         Store<std::int32_t>(f, InfoAt(f) + F::s_InfoPointsOffset,
                             static_cast<std::int32_t>(f.size() / 4 + 1));
         RefreshBlockChecksum(f, s_InfoEntry);
     },
     Stage::Open, C::DUZU2_E_BAD_BLOCK, "points per spectrum need"},
    {"spectrum count differs from the directory", 0x101,
     [](Bytes& f) {
         Store<std::uint64_t>(f, InfoAt(f) + F::s_InfoSpectrumCountOffset, 1u << 31);
         RefreshBlockChecksum(f, s_InfoEntry);
     },
     Stage::Open, C::DUZU2_E_BAD_BLOCK, "counts 2147483648 spectra"},
    {"no information block", 0x100,
     [](Bytes& f) {
         Store<std::uint32_t>(f, EntryPosition(f, s_InfoEntry) + F::s_EntryTypeOffset,
                              F::s_BlockPadding);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "no spectra information block"},
    // The .u2 file's own directory rules, each reached with the checksums made right.
    {"information block named twice", 0x100,
     [](Bytes& f) {
         Store<std::uint32_t>(f, EntryPosition(f, s_FirstSpectrumEntry + 1) + F::s_EntryTypeOffset,
                              F::s_BlockSpectraInfo);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "the directory names it twice"},
    {"information block of 47 bytes", 0x101,
     [](Bytes& f) {
         Store<std::uint64_t>(f, EntryPosition(f, s_InfoEntry) + F::s_EntrySizeOffset,
                              F::s_SpectraInfoSize - 1);
         RefreshBlockChecksum(f, s_InfoEntry);
     },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "the block is 47 bytes, not 48"},
    {"spectrum block shorter than its head", 0x100,
     [](Bytes& f) {
         Store<std::uint64_t>(f, EntryPosition(f, s_FirstSpectrumEntry + 1) + F::s_EntrySizeOffset,
                              F::s_SpectrumHeadSizeDerived - 1);
         RefreshBlockChecksum(f, s_FirstSpectrumEntry + 1);
     },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY, "spectrum 1: the block is 7 bytes, shorter than its 8"},
    {"spectrum block shorter than its head with a time", 0x101,
     [](Bytes& f) {
         Store<std::uint64_t>(f, EntryPosition(f, s_FirstSpectrumEntry + 1) + F::s_EntrySizeOffset,
                              F::s_SpectrumHeadSizeStored - 1);
         RefreshBlockChecksum(f, s_FirstSpectrumEntry + 1);
     },
     Stage::Open, C::DUZU2_E_BAD_DIRECTORY,
     "spectrum 1: the block is 15 bytes, shorter than its 16"},
    {"spectrum past the end", 0x100,
     [](Bytes& f) {
         Store<std::uint64_t>(f, EntryPosition(f, 2) + F::s_EntrySizeOffset, 1ull << 40);
         RefreshDirectoryChecksum(f);
     },
     Stage::Open, C::DUZU2_E_TRUNCATED, "spectrum 1"},
    {"spectrum value", 0x100, [](Bytes& f) { f.at(SpectrumBlockAt(f, 1) + 9) ^= 1; },
     Stage::Spectrum1, C::DUZU2_E_CHECKSUM, "spectrum 1"},
    {"huge spectrum point count", 0x100,
     [](Bytes& f) {
         Store<std::uint64_t>(f, SpectrumBlockAt(f, 1) + F::s_SpectrumPointCountOffset, 1ull << 31);
         RefreshBlockChecksum(f, 2);
     },
     Stage::Spectrum1, C::DUZU2_E_BAD_BLOCK, "spectrum 1"},
    {"stored time", 0x101,
     [](Bytes& f) { f.at(SpectrumBlockAt(f, 1) + F::s_SpectrumTimeOffset) ^= 1; }, Stage::Time1,
     C::DUZU2_E_CHECKSUM, "spectrum 1"},
};

class Read2DCorruptionTest : public Read2DTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(Read2DCorruptionTest, GivesTheDocumentedStatusAndNamesThePlace) {
    const Corruption& c = GetParam();
    std::filesystem::path path = Write(ThreeSpectra(c.m_uVersion));
    Bytes file = ReadAll(path);
    c.m_change(file);
    WriteAll(path, file);

    P::HRESULT hr = P::S_OK;
    auto pReader = OpenU2(path, &hr);
    if (c.m_stage == Stage::Open) {
        EXPECT_EQ(hr, c.m_hr);
    } else {
        ASSERT_EQ(hr, P::S_OK) << TakeErrorDescription();
        if (c.m_stage == Stage::Spectrum1) {
            SpectrumRead read = ReadSpectrum(*pReader, 1);
            EXPECT_EQ(read.m_hr, c.m_hr);
            EXPECT_TRUE(read.m_bNullBuffer);
        } else {
            SpectTime(*pReader, 1, &hr);
            EXPECT_EQ(hr, c.m_hr);
        }
    }
    std::string sDescription = TakeErrorDescription();
    EXPECT_THAT(sDescription, HasSubstr(path.string()));
    EXPECT_THAT(sDescription, HasSubstr(c.m_pszPlace));
    if (c.m_stage != Stage::Open) {
        EXPECT_THAT(ReadSpectrum(*pReader, 0).m_arrValues, ElementsAre(1.0f, 2.0f, 3.0f))
            << "spectrum 0";
    }
}

INSTANTIATE_TEST_SUITE_P(U2, Read2DCorruptionTest, ::testing::ValuesIn(g_arrCorruptions),
                         [](const auto& info) {
                             std::string sName = info.param.m_pszName;
                             for (char& ch : sName) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return sName;
                         });

TEST_F(Read2DTest, EveryTruncationIsRefusedAtOpening) {
    std::filesystem::path path = Write(ThreeSpectra(F::s_U2VersionStoredTimes));
    Bytes file = ReadAll(path);
    for (std::size_t nLength = 0; nLength < file.size(); nLength += 3) {
        SCOPED_TRACE(nLength);
        WriteAll(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nLength)));
        P::HRESULT hr = P::S_OK;
        auto pReader = OpenU2(path, &hr);
        EXPECT_EQ(hr, C::DUZU2_E_TRUNCATED);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr(path.string()));
    }
}

// ---- The read-ahead window ----

// Spectra of 300 points: 1216-byte blocks (stored times), so that the window's ends fall
// inside blocks. s_WindowSpectra spectra fill about three and a half windows.
constexpr std::int32_t s_WindowPoints = 300;
constexpr std::int32_t s_WindowSpectra = 750;

float WindowValue(std::size_t iSpectrum, std::size_t iPoint) {
    return static_cast<float>(iSpectrum) * 1000.0f + static_cast<float>(iPoint);
}

// nSpectra spectra of nPoints points each; every nLargeEvery-th one (if not 0) has nLargePoints
// points instead, more than the window holds.
C::U2Content ManySpectra(std::uint32_t uVersion, std::int32_t nSpectra = s_WindowSpectra,
                         std::size_t nLargeEvery = 0, std::size_t nLargePoints = 0) {
    C::U2Content content;
    content.version = uVersion;
    content.iPointsPerSpectrum = s_WindowPoints;
    content.dTimeMinMinutes = 0.0;
    content.dTimeMaxMinutes = static_cast<double>(nSpectra - 1) / 60000.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nSpectra); ++i) {
        bool bLarge = nLargeEvery != 0 && i % nLargeEvery == nLargeEvery - 1;
        std::vector<float> arrValues(bLarge ? nLargePoints
                                            : static_cast<std::size_t>(s_WindowPoints));
        for (std::size_t k = 0; k < arrValues.size(); ++k) arrValues[k] = WindowValue(i, k);
        content.spectra.push_back({static_cast<double>(i) + 0.5, std::move(arrValues)});
    }
    return content;
}

std::vector<std::int32_t> Forwards(std::int32_t n) {
    std::vector<std::int32_t> arr(static_cast<std::size_t>(n));
    std::iota(arr.begin(), arr.end(), 0);
    return arr;
}
std::vector<std::int32_t> Backwards(std::int32_t n) {
    std::vector<std::int32_t> arr = Forwards(n);
    std::reverse(arr.begin(), arr.end());
    return arr;
}
std::vector<std::int32_t> AtRandom(std::int32_t n) {
    std::vector<std::int32_t> arr = Forwards(n);
    std::mt19937 random(8);  // fixed: the same order every run
    std::shuffle(arr.begin(), arr.end(), random);
    return arr;
}
std::vector<std::int32_t> Strided(std::int32_t n, std::int32_t nStep) {
    std::vector<std::int32_t> arr;
    for (std::int32_t iStart = 0; iStart < nStep; ++iStart) {
        for (std::int32_t i = iStart; i < n; i += nStep) arr.push_back(i);
    }
    return arr;
}
std::vector<std::int32_t> BothEnds(std::int32_t n) {
    std::vector<std::int32_t> arr;
    for (std::int32_t i = 0; i < n - 1 - i; ++i) arr.insert(arr.end(), {i, n - 1 - i});
    if (n % 2 == 1) arr.push_back(n / 2);
    return arr;
}

struct ReadOrder {
    const char* m_pszName;
    std::uint32_t m_uVersion;
    std::size_t m_nLargeEvery;  // 0: no spectrum larger than the window
    std::function<std::vector<std::int32_t>(std::int32_t)> m_order;
};

// Every order of reading gives every spectrum's intensities and time exactly, whether it is
// served from the window, fills it forwards or backwards, or is larger than the window.
TEST_F(Read2DTest, SpectraComeBackExactlyInEveryOrderOfReading) {
    constexpr std::size_t s_LargePoints = C::Read2D::s_WindowSize / F::s_ValueSize + 1000;
    const ReadOrder arrOrders[] = {
        {"forwards", F::s_U2VersionStoredTimes, 0, Forwards},
        {"forwards, derived times", F::s_U2VersionDerivedTimes, 0, Forwards},
        {"backwards", F::s_U2VersionStoredTimes, 0, Backwards},
        {"backwards, derived times", F::s_U2VersionDerivedTimes, 0, Backwards},
        {"at random", F::s_U2VersionStoredTimes, 0, AtRandom},
        {"every other forwards, 2 passes", F::s_U2VersionStoredTimes, 0,
         [](std::int32_t n) { return Strided(n, 2); }},
        {"every other backwards, 2 passes", F::s_U2VersionStoredTimes, 0,
         [](std::int32_t n) {
             std::vector<std::int32_t> arr = Strided(n, 2);
             std::reverse(arr.begin(), arr.end());
             return arr;
         }},
        {"every 7th forwards, 7 passes", F::s_U2VersionStoredTimes, 0,
         [](std::int32_t n) { return Strided(n, 7); }},
        {"every 250th, wider than the window", F::s_U2VersionStoredTimes, 0,
         [](std::int32_t n) { return Strided(n, 250); }},
        {"both ends towards the middle", F::s_U2VersionStoredTimes, 0, BothEnds},
        {"forwards with large spectra", F::s_U2VersionStoredTimes, 97, Forwards},
        {"backwards with large spectra", F::s_U2VersionStoredTimes, 97, Backwards},
        {"at random with large spectra", F::s_U2VersionStoredTimes, 97, AtRandom},
    };
    for (const ReadOrder& order : arrOrders) {
        SCOPED_TRACE(order.m_pszName);
        C::U2Content content =
            ManySpectra(order.m_uVersion, s_WindowSpectra, order.m_nLargeEvery, s_LargePoints);
        auto pReader = Open(Write(content));
        const bool bStored = order.m_uVersion == F::s_U2VersionStoredTimes;
        std::size_t nWrong = 0;
        for (std::int32_t i : order.m_order(s_WindowSpectra)) {
            const C::SpectrumRecord& expected = content.spectra[static_cast<std::size_t>(i)];
            // Time first and intensities after, as the module asks; then the other way round.
            double dTime = SpectTime(*pReader, i);
            SpectrumRead read = ReadSpectrum(*pReader, i);
            if (read.m_hr != P::S_OK || read.m_arrValues != expected.arrIntensities ||
                (bStored && dTime != expected.dTimeMs) || SpectTime(*pReader, i) != dTime) {
                ADD_FAILURE() << "spectrum " << i << ": " << TakeErrorDescription();
                if (++nWrong > 3) break;
            }
        }
    }
}

// The window as it lies after spectrum 0 (read on its own) and spectrum 1 (which fills a whole
// window onwards): the first spectrum that does not fit in it whole straddles its end.
std::size_t StraddlingSpectrum(const Bytes& file) {
    std::uint64_t nWindowEnd =
        BlockOffset(file, s_FirstSpectrumEntry + 1) + C::Read2D::s_WindowSize;
    std::size_t i = 1;
    while (BlockOffset(file, s_FirstSpectrumEntry + i) +
               BlockSize(file, s_FirstSpectrumEntry + i) <=
           nWindowEnd)
        ++i;
    return i;
}

// A damaged byte on either side of the window's end is found in the spectrum that straddles
// it, and only there; its neighbours, one in the window and one after it, read on.
TEST_F(Read2DTest, ChecksumAtTheWindowBoundaryIsFoundInTheStraddlingSpectrumOnly) {
    std::filesystem::path path = Write(ManySpectra(F::s_U2VersionStoredTimes));
    const Bytes original = ReadAll(path);
    const std::size_t iStraddling = StraddlingSpectrum(original);
    const std::size_t nWindowEnd =
        static_cast<std::size_t>(BlockOffset(original, s_FirstSpectrumEntry + 1)) +
        C::Read2D::s_WindowSize;
    ASSERT_GT(nWindowEnd, SpectrumBlockAt(original, iStraddling));
    struct Case {
        const char* m_pszName;
        std::size_t m_nAt;  // the byte damaged
    };
    const Case arrCases[] = {
        {"the straddling spectrum's head",
         SpectrumBlockAt(original, iStraddling) + F::s_SpectrumTimeOffset},
        {"the last byte inside the window", nWindowEnd - 1},
        {"the first byte after the window", nWindowEnd},
        {"the straddling spectrum's last byte", SpectrumBlockAt(original, iStraddling + 1) - 1},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_pszName);
        Bytes file = original;
        file.at(c.m_nAt) ^= 0x10;
        WriteAll(path, file);
        auto pReader = Open(path);
        auto i = static_cast<std::int32_t>(iStraddling);
        EXPECT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::S_OK);
        EXPECT_EQ(ReadSpectrum(*pReader, 1).m_hr, P::S_OK);
        EXPECT_EQ(ReadSpectrum(*pReader, i - 1).m_arrValues.front(),
                  WindowValue(iStraddling - 1, 0));
        SpectrumRead read = ReadSpectrum(*pReader, i);
        EXPECT_EQ(read.m_hr, C::DUZU2_E_CHECKSUM);
        EXPECT_TRUE(read.m_bNullBuffer);
        EXPECT_THAT(TakeErrorDescription(),
                    HasSubstr(path.string() + ": spectrum " + std::to_string(i) + ": checksum"));
        P::HRESULT hr = P::S_OK;
        SpectTime(*pReader, i, &hr);
        EXPECT_EQ(hr, C::DUZU2_E_CHECKSUM);
        EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum " + std::to_string(i)));
        EXPECT_EQ(ReadSpectrum(*pReader, i + 1).m_arrValues.front(),
                  WindowValue(iStraddling + 1, 0));
        EXPECT_EQ(ReadSpectrum(*pReader, i - 1).m_arrValues.front(),
                  WindowValue(iStraddling - 1, 0));
    }
}

// A file cut after the window was filled: spectra the window holds whole were read before the
// cut and are handed out (checked); the first read that needs the file again finds the cut and
// names the spectrum asked for, and every spectrum the cut leaves whole reads on.
TEST_F(Read2DTest, FileShrinkingAfterTheWindowWasFilledIsFoundAtTheNextFill) {
    struct Case {
        const char* m_pszName;
        std::size_t m_iCut;                     // the file is cut inside this spectrum
        std::vector<std::int32_t> m_arrServed;  // read whole after the cut
    };
    const Case arrCases[] = {
        {"cut beyond the window", 400, {2, 100, 150, 399}},
        {"cut inside the window", 100, {2, 99, 100, 150}},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_pszName);
        std::filesystem::path path = Write(ManySpectra(F::s_U2VersionStoredTimes));
        const Bytes file = ReadAll(path);
        auto pReader = Open(path);
        ASSERT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::S_OK);
        ASSERT_EQ(ReadSpectrum(*pReader, 1).m_hr, P::S_OK);  // the window now holds 1 to about 215
        std::filesystem::resize_file(path, SpectrumBlockAt(file, c.m_iCut) + 100);
        for (std::int32_t i : c.m_arrServed) {
            SpectrumRead read = ReadSpectrum(*pReader, i);
            EXPECT_EQ(read.m_hr, P::S_OK) << "spectrum " << i << ": " << TakeErrorDescription();
            EXPECT_EQ(SpectTime(*pReader, i), static_cast<double>(i) + 0.5);
        }
        for (std::int32_t i : {500, static_cast<std::int32_t>(c.m_iCut) + 1, 300,
                               static_cast<std::int32_t>(c.m_iCut)}) {
            if (i == 100 && c.m_iCut == 100) continue;  // still whole in the window, above
            SCOPED_TRACE(i);
            SpectrumRead read = ReadSpectrum(*pReader, i);
            if (static_cast<std::size_t>(i) < c.m_iCut) {
                EXPECT_EQ(read.m_hr, P::S_OK) << TakeErrorDescription();
                continue;
            }
            EXPECT_EQ(read.m_hr, C::DUZU2_E_TRUNCATED);
            EXPECT_TRUE(read.m_bNullBuffer);
            EXPECT_THAT(TakeErrorDescription(),
                        HasSubstr(path.string() + ": spectrum " + std::to_string(i) +
                                  ": the file ended inside the block"));
            P::HRESULT hr = P::S_OK;
            SpectTime(*pReader, i, &hr);
            EXPECT_EQ(hr, C::DUZU2_E_TRUNCATED);
            EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum " + std::to_string(i)));
        }
        // The spectra the cut leaves whole, after the failures, backwards and forwards.
        for (std::int32_t i : {static_cast<std::int32_t>(c.m_iCut) - 1, 50, 0,
                               static_cast<std::int32_t>(c.m_iCut) - 2}) {
            SpectrumRead read = ReadSpectrum(*pReader, i);
            EXPECT_EQ(read.m_hr, P::S_OK) << "spectrum " << i << ": " << TakeErrorDescription();
            EXPECT_EQ(read.m_arrValues.back(),
                      WindowValue(static_cast<std::size_t>(i), s_WindowPoints - 1));
        }
        EXPECT_EQ(pReader->CloseFile(), P::S_OK);
    }
}

// A failed system read while filling the window leaves it empty: the same spectrum reads once
// the system reads again.
TEST_F(Read2DTest, FailedWindowFillIsNotServedLater) {
    auto pReader = Open(Write(ManySpectra(F::s_U2VersionStoredTimes)));
    ASSERT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::S_OK);
    C::Testing::FailNthRead(1, EIO);
    SpectrumRead read = ReadSpectrum(*pReader, 1);
    C::Testing::FailNthRead(0, 0);
    EXPECT_EQ(read.m_hr, C::DUZU2_E_READ_FAILED);
    EXPECT_THAT(TakeErrorDescription(), HasSubstr("spectrum 1: cannot read"));
    for (std::int32_t i : {1, 2, 200}) {
        EXPECT_EQ(ReadSpectrum(*pReader, i).m_arrValues.front(),
                  WindowValue(static_cast<std::size_t>(i), 0));
    }
}

// A spectrum whose checksum is wrong fails at every read of it while the window holds it, time
// and intensities in any order and as often as they are asked for, and its neighbours in the
// same window read on.
TEST_F(Read2DTest, ADamagedSpectrumInTheWindowFailsAtEveryRead) {
    enum class Ask { Time, Intensities };
    struct Case {
        const char* m_pszName;
        std::vector<Ask> m_arrAsks;
    };
    const Case arrCases[] = {
        {"time, then intensities, then both again",
         {Ask::Time, Ask::Intensities, Ask::Time, Ask::Intensities}},
        {"intensities three times", {Ask::Intensities, Ask::Intensities, Ask::Intensities}},
        {"time three times", {Ask::Time, Ask::Time, Ask::Time}},
    };
    constexpr std::int32_t s_iDamaged = 20;  // in the window that spectrum 1 fills
    std::filesystem::path path = Write(ManySpectra(F::s_U2VersionStoredTimes));
    Bytes file = ReadAll(path);
    file.at(SpectrumBlockAt(file, s_iDamaged) + 100) ^= 0x01;
    WriteAll(path, file);
    auto Asked = [&](D::IRead2D2& reader, Ask ask) {
        P::HRESULT hr = P::S_OK;
        if (ask == Ask::Time) {
            SpectTime(reader, s_iDamaged, &hr);
        } else {
            SpectrumRead read = ReadSpectrum(reader, s_iDamaged);
            hr = read.m_hr;
            EXPECT_TRUE(read.m_bNullBuffer);
        }
        EXPECT_THAT(TakeErrorDescription(),
                    HasSubstr(path.string() + ": spectrum " + std::to_string(s_iDamaged) +
                              ": checksum mismatch"));
        return hr;
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_pszName);
        auto pReader = Open(path);
        ASSERT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::S_OK);
        ASSERT_EQ(ReadSpectrum(*pReader, 1).m_hr, P::S_OK);  // the window now holds 1 to about 215
        for (Ask ask : c.m_arrAsks) EXPECT_EQ(Asked(*pReader, ask), C::DUZU2_E_CHECKSUM);
        for (std::int32_t i : {s_iDamaged - 1, s_iDamaged + 1}) {
            EXPECT_EQ(SpectTime(*pReader, i), static_cast<double>(i) + 0.5);
            EXPECT_EQ(ReadSpectrum(*pReader, i).m_arrValues.front(),
                      WindowValue(static_cast<std::size_t>(i), 0));
        }
        EXPECT_EQ(Asked(*pReader, c.m_arrAsks.front()), C::DUZU2_E_CHECKSUM);
    }
}

// A spectrum checked in one fill of the window is checked again in the next: bytes damaged in
// place after it was read (which our files never are) are served from the window that checked
// them, and found once the window has been filled again.
TEST_F(Read2DTest, ASpectrumIsCheckedAgainInEveryFillOfTheWindow) {
    struct Case {
        const char* m_pszName;
        std::vector<std::int32_t> m_arrElsewhere;  // read in between, to make the window move
    };
    std::vector<std::int32_t> arrReadingOn(300);
    std::iota(arrReadingOn.begin(), arrReadingOn.end(), 21);
    const Case arrCases[] = {
        {"after a jump ahead", {600}},
        {"after reading on past the window's end", arrReadingOn},
    };
    constexpr std::int32_t s_iDamaged = 20;
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.m_pszName);
        std::filesystem::path path = Write(ManySpectra(F::s_U2VersionStoredTimes));
        Bytes file = ReadAll(path);
        auto pReader = Open(path);
        ASSERT_EQ(ReadSpectrum(*pReader, 0).m_hr, P::S_OK);
        ASSERT_EQ(ReadSpectrum(*pReader, 1).m_hr, P::S_OK);  // the window now holds 1 to about 215
        EXPECT_EQ(SpectTime(*pReader, s_iDamaged), static_cast<double>(s_iDamaged) + 0.5);
        file.at(SpectrumBlockAt(file, s_iDamaged) + 100) ^= 0x01;
        WriteAll(path, file);  // the same file, changed in place
        EXPECT_EQ(ReadSpectrum(*pReader, s_iDamaged).m_hr, P::S_OK) << TakeErrorDescription();
        for (std::int32_t i : c.m_arrElsewhere) {
            ASSERT_EQ(ReadSpectrum(*pReader, i).m_hr, P::S_OK)
                << i << ": " << TakeErrorDescription();
        }
        for (int iRead = 0; iRead < 2; ++iRead) {
            EXPECT_EQ(ReadSpectrum(*pReader, s_iDamaged).m_hr, C::DUZU2_E_CHECKSUM);
            EXPECT_THAT(TakeErrorDescription(),
                        HasSubstr("spectrum " + std::to_string(s_iDamaged) + ": checksum"));
            P::HRESULT hr = P::S_OK;
            SpectTime(*pReader, s_iDamaged, &hr);
            EXPECT_EQ(hr, C::DUZU2_E_CHECKSUM);
        }
        EXPECT_EQ(ReadSpectrum(*pReader, s_iDamaged + 1).m_hr, P::S_OK) << TakeErrorDescription();
    }
}

}  // namespace
}  // namespace DuzU2Test
