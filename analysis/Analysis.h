// Analysis: one open LC acquisition, the module's entry class and its implementation of
// IAnalysis.
//
// Constructed with the path of the acquisition's .unt file: it checks and opens the .unt file,
// the .u2 spectra file when one is used, locates sampleinfo.xml and the .kws sample file,
// derives the time offsets and builds the table of trace declarations. Everything it hands out
// is the caller's; records are shared and immutable; spectrum collections and spectra keep the
// spectra file open until they are disposed (Close closes it at once). Use an analysis and all
// taken from it from one thread at a time.
//
// A host that located the files itself (LocateAcquisitionFiles, or LocateAcquisitionOfDirectory
// for a directory) passes them, and the analysis does not look for them again; Files() hands
// out what it used.
//
//   Analysis analysis("run7/run7.unt");
//   auto arrDecls = analysis.GetTraceDeclarations();
//   auto pData = analysis.GetTraceDataCollection(arrDecls[0]->TraceId());
//   analysis.Close();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/AcquisitionLayout.h"
#include "contracts/HostArray.h"
#include "contracts/IAnalysis.h"

namespace Norv::Pevo::Lc::DuzU2 {

struct PROCEDURESTRUCT;
class TraceDataWrapper;
class UvDataWrapper;

class Analysis final : public IAnalysis {
public:
    // Opens the acquisition; raises the failure of the first check or read that fails, and
    // then leaves no reader object alive.
    explicit Analysis(const std::string& sPath);
    // The same, with the files already located for `files.sUntPath` (a directory that could not
    // be listed, in `files.listingError`, fails as it does above).
    explicit Analysis(const AcquisitionFiles& files);
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;
    ~Analysis() override;

    std::vector<std::shared_ptr<ITraceDeclaration>> GetTraceDeclarations() override;
    // Times (seconds) and values of declaration `traceId`, read anew. A trace without time
    // trace gets times computed from its slice width; when its slice width gives none (zero,
    // negative or not a number), the record has an empty Times array and all its Values.
    // Raises IndexOutOfRangeError for an id outside the table.
    std::shared_ptr<ITraceDataCollection> GetTraceDataCollection(std::int32_t traceId) override;
    std::vector<std::shared_ptr<ISpectrumSourceDeclaration>> GetSpectrumSourceDeclarations()
        override;
    std::shared_ptr<ISpectrumCollection> GetSpectrumCollection(
        std::int32_t spectrumCollectionId) override;
    void Refresh() override;
    void Close() override;
    std::vector<std::uint8_t> SampleInfo() override;
    void Dispose() override;

    // The files of the acquisition, as found when it was opened.
    const AcquisitionFiles& Files() const noexcept { return m_Files; }
    // The method information record of the .unt file, read anew through the open reader;
    // raises ComponentError, and InvalidOperationError once closed.
    void GetMethodInfo(PROCEDURESTRUCT& info);

    // The declaration of a pressure, flow or solvent trace (raw codes 258 to 265; any other code
    // gives "Unknown trace"), which its code alone describes. Pure.
    static std::shared_ptr<ITraceDeclaration> DeclareMiscTrace(std::int16_t kwTraceType,
                                                               std::int32_t traceId);

    static constexpr std::string_view s_U2 = AcquisitionLayout::s_SpectraFileExtension;
    static constexpr std::string_view s_SampleInfoFilename =
        AcquisitionLayout::s_SampleInfoFilename;
    static constexpr std::string_view s_KwsSearchPattern = "*.kws";
    static constexpr std::string_view s_KwsNodeSystemTimeInfo = "SystemTimeInfo";
    static constexpr std::string_view s_KwsNodeOffsetLC2 = "Offset_LC2";
    static constexpr std::string_view s_KwsNodeOffsetMS = "Offset_MS";
    static constexpr std::string_view s_KwsAttrValue = "Value";
    static constexpr std::string_view s_UvTraceFormat = "UV ({0}nm)";
    static constexpr std::string_view s_DadTraceFormat = "DAD ({0})";
    static constexpr std::string_view s_MsTraceFormat = "MS ({0})";
    static constexpr std::string_view s_AnalogOnly = "analog only";

private:
    // A trace index pair: file index of the time trace (or -32768) and of the declared trace.
    using TraceIndexPair = std::pair<std::int16_t, std::int16_t>;

    void CheckFiles();
    void CheckOpen() const;
    void InitTimeOffsets(double flowRate);
    void ReadKwsOffsets(const std::string& sKwsPath);
    void InitDeclarationTable();
    std::shared_ptr<ITraceDeclaration> GetTraceDecl(std::int16_t kwTraceType,
                                                    const PROCEDURESTRUCT& info,
                                                    std::int32_t traceId);
    std::shared_ptr<ITraceDeclaration> GetTraceDeclChrom(std::int16_t kwTraceType,
                                                         const PROCEDURESTRUCT& info,
                                                         std::int32_t traceId);
    std::shared_ptr<ITraceDeclaration> GetTraceDeclMisc(std::int16_t kwTraceType,
                                                        const PROCEDURESTRUCT& info,
                                                        std::int32_t traceId);
    DoubleArray CalculateUvXAxis();
    bool SpectraOffered() const noexcept;

    std::unique_ptr<TraceDataWrapper> m_pTraceDataWrapper;  // the .unt reader; null = closed
    std::shared_ptr<UvDataWrapper> m_pUvDataWrapper;        // the .u2 reader, or null
    std::vector<std::shared_ptr<ITraceDeclaration>> m_pListTraceDecl;  // the declaration table
    std::vector<TraceIndexPair> m_pListKWIndex;  // one pair per declaration, same position
    double m_dTimeOffsetLc1 = 0.0;               // never changed
    double m_dTimeOffsetLc2 = 0.0;               // LC2 offset / flow rate
    double m_dTimeOffsetMs = 0.0;                // MS offset / flow rate
    std::int32_t m_iOffset = -1;   // detector-table cursor, used while the table is built
    std::int32_t m_DadIndex = -1;  // declaration of the first DAD trace, or -1
    AcquisitionFiles m_Files;      // as located when opened
    std::optional<std::string> m_SampleInfoPath;  // sampleinfo.xml, when it exists
    std::optional<std::string> m_KwsPath;         // the one .kws file, when there is one
};

}  // namespace Norv::Pevo::Lc::DuzU2
