#include "tools/ExportSettings.h"

#include "tools/CliError.h"
#include "tools/SignalCommand.h"
namespace Norv::Pevo::Tools {

void AddMzmlOptions(CLI::App& sub, MzmlSettings& mzml) {
    mzml.pCompression = sub.add_option("--mzml-compression", mzml.sCompression,
                                       "mzML: compress the binary arrays with zlib or not")
                            ->check(CLI::IsMember({"none", "zlib"}))
                            ->capture_default_str();
    mzml.pPrecision = sub.add_option("--mzml-precision", mzml.sPrecision,
                                     "mzML: write the binary arrays as 64-bit or 32-bit floats")
                          ->check(CLI::IsMember({"64", "32"}))
                          ->capture_default_str();
}

void AddExportPeakOptions(CLI::App& sub, ExportPeakSettings& peaks) {
    AddPeaksFlag(sub, peaks.bPeaks, peaks.peaks,
                 "a peak table per chromatogram trace in every format (docs/peaks.md), found with "
                 "the options of `duzu2 peaks`");
}

void AddExportSignalOptions(CLI::App& sub, ExportSignalSettings& signal) {
    AddBandOptions(sub, signal.dWavelength, signal.band, signal.dReference, false);
}

Export::ExportRequest ExportRequestOf(const std::vector<std::string>& arrFormats,
                                      const Export::TimeOptions& times, const MzmlSettings& mzml,
                                      bool bSalvage, const ExportPeakSettings& peaks,
                                      const ExportSignalSettings& signal) {
    Export::ExportRequest request;
    Export::ExportOptions& options = request.options;
    options.arrFormats = arrFormats;
    options.bMinutes = times.bMinutes;
    options.bApplyOffsets = times.bApplyOffsets;
    options.mzmlCompression =
        mzml.sCompression == "zlib" ? Export::MzmlCompression::Zlib : Export::MzmlCompression::None;
    options.mzmlPrecision =
        mzml.sPrecision == "32" ? Export::MzmlPrecision::Float32 : Export::MzmlPrecision::Float64;
    options.bSalvage = bSalvage;
    if (peaks.bPeaks) options.peaks = peaks.peaks.InSeconds(times.bMinutes);
    if (signal.dWavelength) {
        options.signal = signal.band;
        options.signal->dWavelength = *signal.dWavelength;
        options.signal->dReference = signal.dReference;
    }
    for (const CLI::Option* pOption : {mzml.pCompression, mzml.pPrecision}) {
        if (pOption && pOption->count() > 0)
            request.arrMzmlOptionsSet.push_back(pOption->get_name());
    }
    return request;
}

}  // namespace Norv::Pevo::Tools
