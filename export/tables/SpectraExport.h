// SpectraExport: the spectra of one source as CSV or JSON, streamed one spectrum at a time.
//
// Wide layout: one row (or JSON object) per spectrum, its time and one intensity per
// wavelength of the source's axis. Long layout: one row per (time, wavelength, intensity).
// Intensities are in mAU: the long layout's column says so ("intensity_mAU"), and so does
// the JSON document ("intensity_unit"); the wide layout's columns are named by wavelength.
// A time window keeps the spectra whose time, as shown, lies in it (bounds included). Times are
// the module's seconds unless `times` asks for minutes or the source's time offset added; the
// time column and members carry the unit ("time_s", "time_min"). Each spectrum is
// taken from the collection, written and released before the next, so memory stays near one
// spectrum. Not thread-safe; the stream and the collection are the caller's.
//
//   SpectraExportOptions options{ExportFormat::Csv, SpectraLayout::Wide};
//   WriteSpectra(out, *pCollection, *pSource, options);
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "contracts/ISpectrumCollection.h"
#include "contracts/ISpectrumSourceDeclaration.h"
#include "export/format/ExportSchema.h"
#include "host/CsvWriter.h"
#include "host/JsonWriter.h"
#include "host/TimeScale.h"

namespace Norv::Pevo::Export {

// The unit of every spectrum intensity: the DAD's absorbance, as its chromatograms have it.
inline constexpr std::string_view s_SpectrumIntensityUnit = "mAU";
// The intensity column of the long layout, with its unit as every value column has it.
inline constexpr std::string_view s_SpectrumIntensityColumn = "intensity_mAU";

struct SpectrumWindow {
    std::optional<double> dFromSeconds;  // none: from the first spectrum; in the shown unit
    std::optional<double> dToSeconds;    // none: to the last spectrum; in the shown unit
    bool Contains(double dTime) const noexcept;
};

struct SpectraExportOptions {
    ExportFormat format = ExportFormat::Csv;
    SpectraLayout layout = SpectraLayout::Wide;
    SpectrumWindow window;
    TimeOptions times;  // minutes, offsets
    // Called after each spectrum with (spectra looked at, spectra in the collection).
    std::function<void(std::size_t, std::size_t)> progress;
};

// One way of writing spectra, fed one spectrum at a time; each format and layout pair
// implements it. Add gets a spectrum whose intensities match the axis in length.
class SpectraSink {
public:
    virtual ~SpectraSink() = default;
    virtual void Add(std::int32_t iIndex, double dTime, const Lc::DoubleArray& arrIntensity) = 0;
    virtual void Finish() = 0;
};

// The sink of the format and layout of `options` (its window is written into a JSON header;
// the caller decides which spectra to add). The stream and the source outlive the sink.
std::unique_ptr<SpectraSink> MakeSpectraSink(std::ostream& out,
                                             const Lc::ISpectrumSourceDeclaration& source,
                                             const SpectraExportOptions& options);

// Raises ExportDataError when spectrum `iIndex` does not match the wavelength axis in length.
void CheckSpectrumLength(std::int32_t iIndex, const Lc::DoubleArray& arrIntensity,
                         const Lc::DoubleArray& arrAxis);

// Writes the spectra; returns how many were written (none when the window holds none). Raises
// ExportDataError for a spectrum whose intensities do not match the axis in length, and passes the
// module's errors on.
std::size_t WriteSpectra(std::ostream& out, Lc::ISpectrumCollection& collection,
                         const Lc::ISpectrumSourceDeclaration& source,
                         const SpectraExportOptions& options);

// The members of a spectrum source declaration into the object the writer has open.
void WriteSpectrumSourceMembers(JsonWriter& json, const Lc::ISpectrumSourceDeclaration& source);

// The CSV header of one wavelength column: the wavelength and "nm" ("254nm").
std::string WavelengthColumnName(double dWavelength);

// The wide CSV layout's header row and one spectrum's row (its time as shown, then its
// intensities), as its sink writes them; for a file written in blocks.
void WriteWideSpectraHeader(CsvWriter& csv, const Lc::DoubleArray& arrAxis, const TimeScale& scale);
void WriteWideSpectrumRow(CsvWriter& csv, double dShownTime, const double* pIntensity,
                          std::size_t nIntensities);

}  // namespace Norv::Pevo::Export
