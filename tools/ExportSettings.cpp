#include "tools/ExportSettings.h"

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

Export::ExportRequest ExportRequestOf(const std::vector<std::string>& arrFormats,
                                      const Export::TimeOptions& times, const MzmlSettings& mzml,
                                      bool bSalvage) {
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
    for (const CLI::Option* pOption : {mzml.pCompression, mzml.pPrecision}) {
        if (pOption && pOption->count() > 0)
            request.arrMzmlOptionsSet.push_back(pOption->get_name());
    }
    return request;
}

}  // namespace Norv::Pevo::Tools
