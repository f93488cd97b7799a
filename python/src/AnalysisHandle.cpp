#include "AnalysisHandle.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ArrayViews.h"
#include "analysis/AcquisitionFiles.h"
#include "contracts/Errors.h"
#include "host/AcquisitionMethod.h"
#include "host/AcquisitionPath.h"
#include "host/DisposeHold.h"
#include "host/HostNames.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Python {
namespace {

using Export::DisposeHold;
using Lc::DoubleArray;
using Lc::ISpectrum;
using Lc::ISpectrumCollection;
using Lc::ISpectrumSourceDeclaration;
using Lc::ITraceDataCollection;
using Lc::ITraceDeclaration;

// The source that declares collection `collectionId`, or null.
std::shared_ptr<ISpectrumSourceDeclaration> FindSource(Lc::IAnalysis& analysis,
                                                       std::int32_t collectionId) {
    for (auto& pSource : analysis.GetSpectrumSourceDeclarations()) {
        if (pSource->SpectrumCollectionId() == collectionId) return pSource;
    }
    return nullptr;
}

bool InWindow(double dTime, const std::optional<double>& dFrom, const std::optional<double>& dTo) {
    return (!dFrom || dTime >= *dFrom) && (!dTo || dTime <= *dTo);
}

template <class F>
double BestOf(int nRuns, F&& run) {
    double dBest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::max(nRuns, 1); ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        dBest = std::min(dBest, elapsed.count());
    }
    return dBest;
}

constexpr std::size_t s_StoredPointBytes = 4;  // a spectrum point in the file: one float32

// Matrices from this size on are written with streaming stores (see CopyRow).
constexpr std::size_t s_StreamingMatrixBytes = std::size_t{8} << 20;  // 8 MiB

#if defined(__x86_64__)
// Streaming stores of 32 bytes where the processor has AVX: half as many stores in flight as
// with SSE2's 16 bytes, which lets the writes keep up with the reads better.
__attribute__((target("avx"))) void StreamRowAvx(const double* pSource, std::size_t n,
                                                 double* pDest) noexcept {
    std::size_t i = 0;
    for (; i < n && reinterpret_cast<std::uintptr_t>(pDest + i) % 32 != 0; ++i)
        pDest[i] = pSource[i];
    for (; i + 4 <= n; i += 4) _mm256_stream_pd(pDest + i, _mm256_loadu_pd(pSource + i));
    for (; i < n; ++i) pDest[i] = pSource[i];
}

bool HasAvx() noexcept {
    static const bool s_bAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return s_bAvx;
}
#endif

// One spectrum into its row of the matrix. A matrix larger than the caches is written with
// streaming stores where the machine has them: they skip reading each cache line of the
// destination before it is written, half of the copy's memory traffic. A smaller matrix is
// copied plainly, so that it is still in the cache when the caller reads it.
void CopyRow(const double* pSource, std::size_t n, double* pDest, bool bStream) noexcept {
#if defined(__x86_64__)
    if (bStream && HasAvx()) {
        StreamRowAvx(pSource, n, pDest);
        return;
    }
#endif
#if defined(__SSE2__)
    if (bStream) {
        std::size_t i = 0;
        if (reinterpret_cast<std::uintptr_t>(pDest) % 16 != 0 && n > 0) {
            pDest[0] = pSource[0];
            i = 1;
        }
        for (; i + 2 <= n; i += 2) _mm_stream_pd(pDest + i, _mm_loadu_pd(pSource + i));
        for (; i < n; ++i) pDest[i] = pSource[i];
        return;
    }
#endif
    (void)bStream;
    std::copy(pSource, pSource + n, pDest);
}

// Orders the streaming stores before anything that follows (the matrix is handed out next).
void FinishRows() noexcept {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// A detector entry of the method record, with the ids of the declarations it describes.
py::dict DetectorDict(const Export::MethodDetector& detector,
                      const std::vector<std::int32_t>& arrTraceIds) {
    py::dict d;
    d["entry"] = detector.iEntry;
    d["kind"] = std::string(detector.KindName());
    d["kind_code"] = detector.iKind;
    d["name"] = detector.sName;
    d["instrument"] = detector.sInstrument;
    d["wavelength_nm"] =
        detector.HasWavelength() ? py::object(py::int_(detector.iWavelength)) : py::none();
    py::tuple traceIds(arrTraceIds.size());
    for (std::size_t i = 0; i < arrTraceIds.size(); ++i) traceIds[i] = arrTraceIds[i];
    d["trace_ids"] = traceIds;
    return d;
}

// The ids of the declarations each detector entry of `method` describes, entry by entry.
std::vector<std::vector<std::int32_t>> TraceIdsByDetector(
    const Export::AcquisitionMethod& method,
    const std::vector<std::shared_ptr<ITraceDeclaration>>& arrDecls) {
    std::vector<std::vector<std::int32_t>> arrIds(method.arrDetectors.size());
    for (std::size_t i = 0; i < arrDecls.size(); ++i) {
        if (const auto* pDetector = Export::DetectorOfDeclaration(method, arrDecls, i)) {
            arrIds[static_cast<std::size_t>(pDetector - method.arrDetectors.data())].push_back(
                arrDecls[i]->TraceId());
        }
    }
    return arrIds;
}

py::dict DeclarationDict(const ITraceDeclaration& decl) {
    py::dict d;
    d["trace_id"] = decl.TraceId();
    d["description"] = decl.Description();
    d["instrument"] = decl.Instrument();
    d["instrument_id"] = decl.InstrumentId();
    d["kind"] = Export::TraceTypeName(decl.Type());
    d["kind_code"] = static_cast<std::int32_t>(decl.Type());
    d["unit"] = Export::UnitName(decl.TraceUnit());
    d["unit_code"] = static_cast<std::int32_t>(decl.TraceUnit());
    d["unit_symbol"] = std::string(Export::UnitSymbol(decl));
    d["time_offset"] = decl.TimeOffset();
    py::object none = py::none();
    d["column"] = none;
    d["pump"] = none;
    d["solvent"] = none;
    if (const auto* pColumn = dynamic_cast<const Lc::ITraceDeclarationColumn*>(&decl)) {
        d["column"] = pColumn->Column();
    }
    if (const auto* pPump = dynamic_cast<const Lc::ITraceDeclarationPump*>(&decl)) {
        d["pump"] = pPump->Pump();
    }
    if (const auto* pSolvent = dynamic_cast<const Lc::ITraceDeclarationPumpSolvent*>(&decl)) {
        d["solvent"] = pSolvent->Solvent();
    }
    return d;
}

}  // namespace

AnalysisHandle::AnalysisHandle(const std::string& sPath) {
    py::gil_scoped_release release;
    m_pAnalysis = std::make_unique<Lc::DuzU2::Analysis>(Export::LocateAcquisition(sPath));
    m_sU2Path = m_pAnalysis->Files().sU2Path;
    m_sUntPath = m_pAnalysis->Files().sUntPath;
}

void AnalysisHandle::CheckMatrixFitsFile(std::size_t nRows, std::size_t nColumns) const {
    // Every point of the matrix is a float32 of its own in the spectra file; the counts come
    // from the file, so a matrix the file cannot fill is refused before it is allocated.
    const std::optional<std::uint64_t> cbFile =
        m_sU2Path ? Lc::DuzU2::RegularFileLength(*m_sU2Path) : std::nullopt;
    const std::uint64_t cbFileHeld = cbFile.value_or(0);
    const bool bFits = nColumns == 0 || nRows <= cbFileHeld / s_StoredPointBytes / nColumns;
    if (!bFits) {
        throw SpectraShapeError(
            fmt::format("the spectra file {0} ({1} bytes) cannot hold {2} spectra of {3} points",
                        m_sU2Path.value_or("(none)"), cbFileHeld, nRows, nColumns));
    }
}

AnalysisHandle::~AnalysisHandle() {
    try {
        if (m_pAnalysis) m_pAnalysis->Dispose();
    } catch (...) {
        // The last resort must not fail.
    }
}

py::list AnalysisHandle::Declarations() {
    std::vector<std::shared_ptr<ITraceDeclaration>> arrDecls;
    // Each chromatogram's detector, from the method record; a record that cannot be read
    // leaves the declarations without one (Method() then raises its error).
    std::optional<Export::AcquisitionMethod> method;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        arrDecls = m_pAnalysis->GetTraceDeclarations();
        try {
            method = Export::ReadAcquisitionMethod(*m_pAnalysis, m_sUntPath);
        } catch (const Lc::DuzU2::DuzU2Error&) {
        }
    }
    std::vector<std::vector<std::int32_t>> arrIds;
    if (method) arrIds = TraceIdsByDetector(*method, arrDecls);
    py::list list;
    for (std::size_t i = 0; i < arrDecls.size(); ++i) {
        py::dict d = DeclarationDict(*arrDecls[i]);
        const Export::MethodDetector* pDetector =
            method ? Export::DetectorOfDeclaration(*method, arrDecls, i) : nullptr;
        d["detector"] =
            pDetector
                ? py::object(DetectorDict(
                      *pDetector,
                      arrIds[static_cast<std::size_t>(pDetector - method->arrDetectors.data())]))
                : py::object(py::none());
        list.append(std::move(d));
    }
    return list;
}

py::dict AnalysisHandle::Method() {
    std::vector<std::shared_ptr<ITraceDeclaration>> arrDecls;
    Export::AcquisitionMethod method;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        arrDecls = m_pAnalysis->GetTraceDeclarations();  // also the closed analysis's error
        method = Export::ReadAcquisitionMethod(*m_pAnalysis, m_sUntPath);
    }
    const auto arrIds = TraceIdsByDetector(method, arrDecls);
    py::list detectors;
    for (std::size_t i = 0; i < method.arrDetectors.size(); ++i)
        detectors.append(DetectorDict(method.arrDetectors[i], arrIds[i]));
    py::dict d;
    d["flow_rate"] = method.dFlowRate;
    d["flow_rate_unit"] = std::string(Export::s_MethodFlowRateUnit);
    d["detectors"] = detectors;
    return d;
}

py::tuple AnalysisHandle::Trace(std::int32_t traceId) {
    std::shared_ptr<ITraceDataCollection> pData;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        pData = m_pAnalysis->GetTraceDataCollection(traceId);
    }
    // The record owns both arrays; one capsule keeps it for the two views.
    const std::size_t cb = (pData->Times().size() + pData->Values().size()) * sizeof(double);
    const std::shared_ptr<ITraceDataCollection>* ppHeld = nullptr;
    py::capsule base = OwnInCapsule(std::move(pData), cb, &ppHeld);
    const ITraceDataCollection& data = **ppHeld;
    return py::make_tuple(ReadOnlyView(data.Times(), base), ReadOnlyView(data.Values(), base));
}

py::object AnalysisHandle::SpectrumSource() {
    std::shared_ptr<ISpectrumSourceDeclaration> pSource;
    std::int32_t nSpectra = 0;
    {
        py::gil_scoped_release release;  // no Python object is touched in here
        std::lock_guard lock(m_mutex);
        auto arrSources = m_pAnalysis->GetSpectrumSourceDeclarations();
        if (!arrSources.empty()) {
            DisposeHold<ISpectrumCollection> collection(
                m_pAnalysis->GetSpectrumCollection(arrSources.front()->SpectrumCollectionId()));
            if (collection.Get()) {
                nSpectra = collection->NumberOfSpectra();
                pSource = std::move(arrSources.front());
            }
        }
    }
    if (!pSource) return py::none();
    py::dict d;
    d["collection_id"] = pSource->SpectrumCollectionId();
    d["description"] = pSource->Description();
    d["instrument"] = pSource->Instrument();
    d["instrument_id"] = pSource->InstrumentId();
    d["time_offset"] = pSource->TimeOffset();
    d["x_axis_unit"] = Export::UnitName(pSource->XAxisUnit());
    d["x_axis_unit_code"] = static_cast<std::int32_t>(pSource->XAxisUnit());
    d["count"] = nSpectra;
    const std::size_t cb = pSource->XAxis().size() * sizeof(double);
    const std::shared_ptr<ISpectrumSourceDeclaration>* ppHeld = nullptr;
    py::capsule base = OwnInCapsule(std::move(pSource), cb, &ppHeld);
    d["wavelengths"] = ReadOnlyView((*ppHeld)->XAxis(), base);
    return d;
}

py::array AnalysisHandle::SpectrumTimes(std::int32_t collectionId) {
    DoubleArray arrTimes;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        DisposeHold<ISpectrumCollection> collection(
            m_pAnalysis->GetSpectrumCollection(collectionId));
        if (collection.Get()) {
            const std::int32_t nSpectra = std::max(collection->NumberOfSpectra(), 0);
            Lc::ResizeUnwritten(arrTimes, static_cast<std::size_t>(nSpectra));
            for (std::int32_t i = 0; i < nSpectra; ++i) {
                DisposeHold<ISpectrum> spectrum(collection->Item(i));
                arrTimes[static_cast<std::size_t>(i)] = spectrum->Time();
            }
        }
    }
    return MoveIntoArray(std::move(arrTimes));
}

py::tuple AnalysisHandle::Spectrum(std::int32_t collectionId, std::int32_t index) {
    double dTime = 0.0;
    DoubleArray arrIntensity;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        DisposeHold<ISpectrumCollection> collection(
            m_pAnalysis->GetSpectrumCollection(collectionId));
        if (!collection.Get()) {
            throw Lc::DuzU2::InvalidArgumentError("the acquisition offers no spectra");
        }
        DisposeHold<ISpectrum> spectrum(collection->Item(index));
        dTime = spectrum->Time();
        arrIntensity = spectrum->Intensity();
    }
    return py::make_tuple(dTime, MoveIntoArray(std::move(arrIntensity)));
}

py::tuple AnalysisHandle::SpectraMatrix(std::int32_t collectionId, std::optional<double> dFrom,
                                        std::optional<double> dTo) {
    std::vector<std::int32_t> arrIndices;
    DoubleArray arrTimes;
    DoubleArray arrMatrix;
    std::size_t nColumns = 0;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        const auto pSource = FindSource(*m_pAnalysis, collectionId);
        DisposeHold<ISpectrumCollection> collection(
            m_pAnalysis->GetSpectrumCollection(collectionId));
        if (!collection.Get() || !pSource) {
            throw Lc::DuzU2::InvalidArgumentError("the acquisition offers no spectra");
        }
        nColumns = pSource->XAxis().size();
        const std::int32_t nSpectra = std::max(collection->NumberOfSpectra(), 0);
        // Without a window every spectrum is a row; with one, the times pick the rows first,
        // so that the matrix is sized once and exactly.
        if (!dFrom && !dTo) {
            arrIndices.resize(static_cast<std::size_t>(nSpectra));
            for (std::int32_t i = 0; i < nSpectra; ++i) arrIndices[static_cast<std::size_t>(i)] = i;
        } else {
            for (std::int32_t i = 0; i < nSpectra; ++i) {
                DisposeHold<ISpectrum> spectrum(collection->Item(i));
                if (InWindow(spectrum->Time(), dFrom, dTo)) arrIndices.push_back(i);
            }
        }
        const std::size_t nRows = arrIndices.size();
        CheckMatrixFitsFile(nRows, nColumns);
        Lc::ResizeUnwritten(arrTimes, nRows);
        Lc::ResizeUnwritten(arrMatrix, nRows * nColumns);
        const bool bStream = arrMatrix.size() * sizeof(double) >= s_StreamingMatrixBytes;
        for (std::size_t iRow = 0; iRow < nRows; ++iRow) {
            DisposeHold<ISpectrum> spectrum(collection->Item(arrIndices[iRow]));
            arrTimes[iRow] = spectrum->Time();
            const DoubleArray arrIntensity = spectrum->Intensity();
            if (arrIntensity.size() != nColumns) {
                throw SpectraShapeError(fmt::format(
                    "spectrum {0} has {1} intensities but the wavelength axis has {2} points",
                    arrIndices[iRow], arrIntensity.size(), nColumns));
            }
            CopyRow(arrIntensity.data(), nColumns, arrMatrix.data() + iRow * nColumns, bStream);
        }
        FinishRows();
    }
    py::array_t<std::int64_t> indices(static_cast<py::ssize_t>(arrIndices.size()));
    std::copy(arrIndices.begin(), arrIndices.end(), indices.mutable_data());
    const std::size_t nRows = arrIndices.size();
    const std::size_t cb = arrMatrix.size() * sizeof(double);
    const DoubleArray* pHeld = nullptr;
    py::capsule base = OwnInCapsule(std::move(arrMatrix), cb, &pHeld);
    return py::make_tuple(indices, MoveIntoArray(std::move(arrTimes)),
                          ReadOnlyMatrix(*pHeld, nRows, nColumns, base));
}

py::bytes AnalysisHandle::SampleInfo() {
    std::vector<std::uint8_t> arrBytes;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(m_mutex);
        arrBytes = m_pAnalysis->SampleInfo();
    }
    return py::bytes(reinterpret_cast<const char*>(arrBytes.data()), arrBytes.size());
}

void AnalysisHandle::Refresh() {
    py::gil_scoped_release release;
    std::lock_guard lock(m_mutex);
    m_pAnalysis->Refresh();
}

void AnalysisHandle::Close() {
    py::gil_scoped_release release;
    std::lock_guard lock(m_mutex);
    if (m_bClosed.exchange(true)) return;
    m_pAnalysis->Close();
}

double AnalysisHandle::TimeTraceRequest(std::int32_t traceId, int nRuns) {
    py::gil_scoped_release release;
    std::lock_guard lock(m_mutex);
    return BestOf(nRuns, [&] {
        auto pData = m_pAnalysis->GetTraceDataCollection(traceId);
        pData->Dispose();
    });
}

double AnalysisHandle::TimeSpectrumLoop(std::int32_t collectionId, int nRuns, bool bIntoMatrix) {
    py::gil_scoped_release release;
    std::lock_guard lock(m_mutex);
    DisposeHold<ISpectrumCollection> collection(m_pAnalysis->GetSpectrumCollection(collectionId));
    if (!collection.Get())
        throw Lc::DuzU2::InvalidArgumentError("the acquisition offers no spectra");
    const std::int32_t nSpectra = std::max(collection->NumberOfSpectra(), 0);
    DoubleArray arrMatrix;
    std::size_t nColumns = 0;
    if (bIntoMatrix && nSpectra > 0) {
        auto pFirst = collection->Item(0);
        nColumns = pFirst->Intensity().size();
        pFirst->Dispose();
        arrMatrix.assign(static_cast<std::size_t>(nSpectra) * nColumns, 0.0);  // pages in place
    }
    double dSum = 0.0;
    const double dBest = BestOf(nRuns, [&] {
        for (std::int32_t i = 0; i < nSpectra; ++i) {
            auto pSpectrum = collection->Item(i);
            dSum += pSpectrum->Time();
            const DoubleArray arrIntensity = pSpectrum->Intensity();
            if (bIntoMatrix) {
                const std::size_t n = std::min(arrIntensity.size(), nColumns);
                std::copy(arrIntensity.begin(),
                          arrIntensity.begin() + static_cast<std::ptrdiff_t>(n),
                          arrMatrix.begin() +
                              static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * nColumns));
            } else if (!arrIntensity.empty()) {
                dSum += arrIntensity.front();
            }
            pSpectrum->Dispose();
        }
    });
    if (bIntoMatrix && !arrMatrix.empty()) dSum += arrMatrix.back();
    // The sum keeps the reads from being optimised away.
    return dSum == std::numeric_limits<double>::lowest() ? 0.0 : dBest;
}

py::array ScaleTimes(const py::array_t<double, py::array::c_style | py::array::forcecast>& times,
                     bool bMinutes, double dOffsetMinutes, bool bApplyOffset) {
    const Export::TimeScale scale =
        Export::TimeScaleFor(Export::TimeOptions{bMinutes, bApplyOffset}, dOffsetMinutes);
    const py::ssize_t n = times.size();
    DoubleArray arrScaled;
    Lc::ResizeUnwritten(arrScaled, static_cast<std::size_t>(n));
    const double* pSource = times.data();
    {
        py::gil_scoped_release release;
        std::transform(pSource, pSource + n, arrScaled.begin(), scale);
    }
    return MoveIntoArray(std::move(arrScaled));
}

}  // namespace Norv::Pevo::Python
