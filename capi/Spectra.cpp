// The C interface's spectrum sources, spectra and spectra matrix.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analysis/AcquisitionFiles.h"
#include "capi/CallGuard.h"
#include "capi/Handles.h"
#include "contracts/Errors.h"
#include "export/DisposeHold.h"
#include "export/HostNames.h"
#include "include/duzu2/duzu2.h"

namespace {

using namespace Norv::Pevo;
using CApi::CallError;
using CApi::Guarded;
using CApi::Require;
using Export::DisposeHold;

constexpr std::size_t s_StoredPointBytes = 4;  // a spectrum point in the file: one float32

// Picks the path that errors of the spectrum functions name: the spectra file, or the main file
// without one. It accepts null because it runs before Require has tested `acq`.
const char* SpectraPath(const duzu2_acquisition* acq) {
    if (!acq) return nullptr;
    return acq->sU2Path ? acq->sU2Path->c_str() : acq->sUntPath.c_str();
}

// The collection, or the error of an acquisition without spectra.
std::shared_ptr<Lc::ISpectrumCollection> OpenCollection(duzu2_acquisition& acq,
                                                        std::int32_t collectionId) {
    // Callers wrap the returned pointer in a DisposeHold, which releases the collection when they
    // are done, also when they throw.
    auto pCollection = acq.pAnalysis->GetSpectrumCollection(collectionId);
    if (!pCollection) {
        throw Lc::DuzU2::InvalidArgumentError("the acquisition offers no spectra");
    }
    return pCollection;
}

// Clamps a negative count to 0 before the cast. A count of -1 would otherwise become the largest
// size_t and let every index through.
std::size_t SpectrumCountOf(const Lc::ISpectrumCollection& collection) {
    return static_cast<std::size_t>(std::max(collection.NumberOfSpectra(), 0));
}

// The test comes before the narrowing cast. As nSpectra comes from SpectrumCountOf, and so from an
// int, an index below it fits the 32-bit result.
std::int32_t SpectrumIndex(std::size_t index, std::size_t nSpectra) {
    if (index >= nSpectra) {
        throw CallError(DUZU2_INDEX_OUT_OF_RANGE, "spectrum " + std::to_string(index) +
                                                      " does not exist: the collection holds " +
                                                      std::to_string(nSpectra) + " spectra");
    }
    return static_cast<std::int32_t>(index);
}

// The wavelength axis of the collection's source.
std::size_t AxisLength(duzu2_acquisition& acq, std::int32_t collectionId) {
    // The axis belongs to the source declaration and not to the collection, so the source is
    // looked up by its collection id.
    for (const auto& pSource : acq.pAnalysis->GetSpectrumSourceDeclarations()) {
        if (pSource->SpectrumCollectionId() == collectionId) return pSource->XAxis().size();
    }
    throw Lc::DuzU2::InvalidArgumentError("the acquisition offers no spectra");
}

// Every point of the matrix is a float32 of its own in the spectra file; the counts come from
// the file, so a matrix the file cannot fill is refused before anyone allocates it.
void CheckMatrixFitsFile(const duzu2_acquisition& acq, std::size_t nRows, std::size_t nColumns) {
    // Without a spectra file, or without a length for it, the file counts as 0 bytes, and any
    // matrix with at least one cell is refused.
    const std::optional<std::uint64_t> cbFile =
        acq.sU2Path ? Lc::DuzU2::RegularFileLength(*acq.sU2Path) : std::nullopt;
    const std::uint64_t cbFileHeld = cbFile.value_or(0);
    // Divides the file length instead of multiplying the counts, because rows times columns times
    // 4 could overflow and pass. A file of 4000 bytes with 100 columns gives 4000 / 4 / 100 = 10,
    // so 10 rows pass and 11 are refused. Testing nColumns first avoids a division by zero.
    if (nColumns != 0 && nRows > cbFileHeld / s_StoredPointBytes / nColumns) {
        throw CallError(DUZU2_DATA_ERROR, "the spectra file " + acq.sU2Path.value_or("(none)") +
                                              " (" + std::to_string(cbFileHeld) +
                                              " bytes) cannot hold " + std::to_string(nRows) +
                                              " spectra of " + std::to_string(nColumns) +
                                              " points");
    }
}

// Returns a reference to a declaration that `sources` holds, so it must not be kept beyond that
// handle.
const Lc::ISpectrumSourceDeclaration& SourceAt(const duzu2_spectrum_sources& sources,
                                               std::size_t index) {
    if (index >= sources.arrSources.size()) {
        throw CallError(DUZU2_INDEX_OUT_OF_RANGE,
                        "spectrum source " + std::to_string(index) + " of " +
                            std::to_string(sources.arrSources.size()) + " does not exist");
    }
    return *sources.arrSources[index];
}

}  // namespace

extern "C" {

// Takes a snapshot: the unit names and spectrum counts are worked out here, once, so the getters
// need neither the acquisition nor its mutex.
duzu2_status duzu2_spectrum_sources_read(duzu2_acquisition* acq, duzu2_spectrum_sources** out) {
    return Guarded(SpectraPath(acq), [&] {
        Require(acq, "acq");
        Require(out, "out");
        auto pSources = std::make_unique<duzu2_spectrum_sources>();
        std::lock_guard lock(acq->mutex);
        pSources->arrSources = acq->pAnalysis->GetSpectrumSourceDeclarations();
        // Each pass adds one entry to arrAxisUnits and one to arrCounts, which keeps both in step
        // with arrSources. duzu2_spectrum_source_get uses one index for all three.
        for (const auto& pSource : pSources->arrSources) {
            pSources->arrAxisUnits.push_back(Export::UnitName(pSource->XAxisUnit()));
            // Lives for one pass, so each collection is released before the next is opened.
            DisposeHold<Lc::ISpectrumCollection> collection(
                acq->pAnalysis->GetSpectrumCollection(pSource->SpectrumCollectionId()));
            // -1 marks a source whose collection could not be had, which keeps it apart from a
            // collection with 0 spectra.
            pSources->arrCounts.push_back(collection.Get() ? collection->NumberOfSpectra() : -1);
        }
        *out = pSources.release();
        return DUZU2_OK;
    });
}

// NULL is ignored. Unit names lent by duzu2_spectrum_source_get end here.
void duzu2_spectrum_sources_free(duzu2_spectrum_sources* sources) {
    delete sources;
}

duzu2_status duzu2_spectrum_sources_count(const duzu2_spectrum_sources* sources, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(sources, "sources");
        Require(count, "count");
        *count = sources->arrSources.size();
        return DUZU2_OK;
    });
}

duzu2_status duzu2_spectrum_source_get(const duzu2_spectrum_sources* sources, size_t index,
                                       duzu2_spectrum_source* out) {
    return Guarded(nullptr, [&] {
        Require(sources, "sources");
        Require(out, "out");
        // Checks the index for the whole function, including the direct subscripts of arrAxisUnits
        // and arrCounts below.
        const Lc::ISpectrumSourceDeclaration& source = SourceAt(*sources, index);
        duzu2_spectrum_source s{};
        s.collection_id = source.SpectrumCollectionId();
        s.description = source.Description().c_str();
        s.instrument = source.Instrument().c_str();
        s.instrument_id = source.InstrumentId().c_str();
        s.time_offset_min = source.TimeOffset();
        // Points into the handle's own list of names, so it is valid until the sources are freed.
        s.x_axis_unit = sources->arrAxisUnits[index].c_str();
        s.x_axis_unit_code = static_cast<std::int32_t>(source.XAxisUnit());
        s.wavelength_count = source.XAxis().size();
        s.spectrum_count = sources->arrCounts[index];
        *out = s;
        return DUZU2_OK;
    });
}

// The index is tested before either output is set, so on a bad one both keep their values.
duzu2_status duzu2_spectrum_source_wavelengths(const duzu2_spectrum_sources* sources, size_t index,
                                               const double** wavelengths, size_t* count) {
    return Guarded(nullptr, [&] {
        Require(sources, "sources");
        Require(wavelengths, "wavelengths");
        Require(count, "count");
        const Lc::ISpectrumSourceDeclaration& source = SourceAt(*sources, index);
        *wavelengths = source.XAxis().data();
        *count = source.XAxis().size();
        return DUZU2_OK;
    });
}

// Opens the collection anew on each call, unlike the count stored with the sources. A missing
// collection is an error here, not -1.
duzu2_status duzu2_spectrum_count(duzu2_acquisition* acq, int32_t collection_id, size_t* count) {
    return Guarded(SpectraPath(acq), [&] {
        Require(acq, "acq");
        Require(count, "count");
        std::lock_guard lock(acq->mutex);
        const DisposeHold<Lc::ISpectrumCollection> collection(OpenCollection(*acq, collection_id));
        *count = SpectrumCountOf(*collection);
        return DUZU2_OK;
    });
}

// `count` goes both ways: the room in the buffer on entry, the number of intensities on return. A
// caller can pass NULL for `intensities` to learn the size and the time, allocate, and call again.
// `time_s` is required in both calls.
duzu2_status duzu2_spectrum_read(duzu2_acquisition* acq, int32_t collection_id, size_t index,
                                 double* time_s, double* intensities, size_t* count) {
    return Guarded(SpectraPath(acq), [&] {
        Require(acq, "acq");
        Require(time_s, "time_s");
        Require(count, "count");
        std::lock_guard lock(acq->mutex);
        const DisposeHold<Lc::ISpectrumCollection> collection(OpenCollection(*acq, collection_id));
        // Declared after the lock and the collection, so it is released first: spectrum,
        // collection, mutex.
        const DisposeHold<Lc::ISpectrum> spectrum(
            collection->Item(SpectrumIndex(index, SpectrumCountOf(*collection))));
        const double dTime = spectrum->Time();
        const Lc::DoubleArray arrIntensity = spectrum->Intensity();
        // Saved before `*count` is overwritten, as the error message below still needs the
        // caller's figure.
        const std::size_t nCapacity = *count;
        // With room for 100 and a spectrum of 256 points, `*count` becomes 256 and the call fails
        // without touching `intensities` or `*time_s`. The caller can retry with that size.
        if (intensities && nCapacity < arrIntensity.size()) {
            *count = arrIntensity.size();
            throw CallError(DUZU2_BUFFER_TOO_SMALL, "spectrum " + std::to_string(index) + " has " +
                                                        std::to_string(arrIntensity.size()) +
                                                        " intensities; the buffer holds " +
                                                        std::to_string(nCapacity));
        }
        // An empty array may have a null data pointer, which memcpy does not accept even for 0
        // bytes.
        if (intensities && !arrIntensity.empty()) {
            std::memcpy(intensities, arrIntensity.data(), arrIntensity.size() * sizeof(double));
        }
        *count = arrIntensity.size();
        *time_s = dTime;
        return DUZU2_OK;
    });
}

// Tells the caller how much to allocate for duzu2_spectra_matrix.
duzu2_status duzu2_spectra_matrix_size(duzu2_acquisition* acq, int32_t collection_id, size_t* rows,
                                       size_t* columns) {
    return Guarded(SpectraPath(acq), [&] {
        Require(acq, "acq");
        Require(rows, "rows");
        Require(columns, "columns");
        std::lock_guard lock(acq->mutex);
        const DisposeHold<Lc::ISpectrumCollection> collection(OpenCollection(*acq, collection_id));
        const std::size_t nRows = SpectrumCountOf(*collection);
        const std::size_t nColumns = AxisLength(*acq, collection_id);
        // Comes before the outputs are set, so the caller never gets dimensions that the file
        // could not hold. duzu2_spectra_matrix does not repeat this check.
        CheckMatrixFitsFile(*acq, nRows, nColumns);
        *rows = nRows;
        *columns = nColumns;
        return DUZU2_OK;
    });
}

// Fills the caller's matrix one spectrum at a time. `columns` must equal the axis length exactly,
// while `rows` may be larger than the number of spectra; surplus cells are left as they were.
// `times` may be NULL. If a spectrum fails partway, the rows before it have already been written.
duzu2_status duzu2_spectra_matrix(duzu2_acquisition* acq, int32_t collection_id,
                                  duzu2_matrix_layout layout, double* times, double* matrix,
                                  size_t rows, size_t columns) {
    return Guarded(SpectraPath(acq), [&] {
        Require(acq, "acq");
        // A C caller can pass any integer as the layout, so it is compared as a plain number
        // before it is relied on.
        const int iLayout = CApi::EnumCode(layout);
        if (iLayout != DUZU2_ROW_MAJOR && iLayout != DUZU2_COLUMN_MAJOR) {
            throw CallError(DUZU2_INVALID_ARGUMENT,
                            "the layout " + std::to_string(iLayout) +
                                " is neither DUZU2_ROW_MAJOR nor DUZU2_COLUMN_MAJOR");
        }
        const bool bRowMajor = iLayout == DUZU2_ROW_MAJOR;
        std::lock_guard lock(acq->mutex);
        const DisposeHold<Lc::ISpectrumCollection> collection(OpenCollection(*acq, collection_id));
        const std::size_t nRows = SpectrumCountOf(*collection);
        const std::size_t nColumns = AxisLength(*acq, collection_id);
        if (columns != nColumns) {
            throw CallError(DUZU2_DATA_ERROR, "the matrix has " + std::to_string(columns) +
                                                  " columns but the wavelength axis has " +
                                                  std::to_string(nColumns) + " points");
        }
        // The counts are taken afresh under the lock, so a matrix sized by an earlier call is
        // still tested against the collection as it is now.
        if (rows < nRows) {
            throw CallError(DUZU2_BUFFER_TOO_SMALL,
                            "the collection holds " + std::to_string(nRows) +
                                " spectra; the matrix has " + std::to_string(rows) + " rows");
        }
        // With no spectra or no axis points there is nothing to write, and `matrix` may then be
        // NULL.
        if (nRows * nColumns != 0) Require(matrix, "matrix");
        for (std::size_t iRow = 0; iRow < nRows; ++iRow) {
            // Released at the end of each pass, so only one spectrum is held at a time however
            // large the collection is.
            const DisposeHold<Lc::ISpectrum> spectrum(
                collection->Item(static_cast<std::int32_t>(iRow)));
            const Lc::DoubleArray arrIntensity = spectrum->Intensity();
            // Both copies below take exactly nColumns values. A shorter spectrum would be read
            // past its end, and a longer one would be cut without notice.
            if (arrIntensity.size() != nColumns) {
                throw CallError(DUZU2_DATA_ERROR, "spectrum " + std::to_string(iRow) + " has " +
                                                      std::to_string(arrIntensity.size()) +
                                                      " intensities but the wavelength axis has " +
                                                      std::to_string(nColumns) + " points");
            }
            if (times) times[iRow] = spectrum->Time();
            if (bRowMajor) {
                // Spares memcpy the possibly null pointers of a matrix without columns.
                if (nColumns != 0) {
                    // Each spectrum is contiguous in this layout, so it is copied in one piece.
                    // With 4 columns, row 2 starts at cell 8.
                    std::memcpy(matrix + iRow * nColumns, arrIntensity.data(),
                                nColumns * sizeof(double));
                }
            } else {
                // Steps by the caller's `rows`, not by nRows, because that is the column height of
                // the matrix as allocated. With rows = 5 and 3 spectra, row 2 of column 1 goes to
                // 2 + 1 * 5 = 7; cells 3 and 4 of column 0 stay untouched. Stepping by nRows would
                // put it at 5, the top of column 1.
                for (std::size_t j = 0; j < nColumns; ++j)
                    matrix[iRow + j * rows] = arrIntensity[j];
            }
        }
        return DUZU2_OK;
    });
}

}  // extern "C"
