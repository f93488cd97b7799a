// AndiWriter: the ANDI chromatography format of an export (AIA netCDF, classic format): one
// file per trace declaration, named like the CSV files ("trace-NN-<description>.cdf"), with the
// template's global attributes (AndiAttributes.h) and raw-data variables.
//
// The values go in ordinate_values; the times follow from actual_delay_time and
// actual_sampling_interval when they are evenly spaced (AndiTimeAxis.h), else they are also
// written point by point in raw_data_retention. The times are in seconds, or in minutes with
// --minutes (retention_unit), and with --apply-offsets the declaration's time offset is added to
// each (so actual_delay_time, the first time, includes it). Each file is written atomically as
// the walk hands the trace over; the format has no place for spectra. Use from one thread; the
// writers of several exports may run on several threads at once (NetcdfClassicFile.h).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "export/andi/AndiAttributes.h"
#include "export/format/FormatWriter.h"

namespace Norv::Pevo::Export {

class AndiWriter final : public FormatWriter {
public:
    // Reads the trace file's time and the sample information; raises std::system_error when
    // the trace file's time cannot be read.
    explicit AndiWriter(ExportContext& context);

    bool WantsSpectra() const override { return false; }
    // Raises ExportDataError for a trace whose times and values differ in number (nothing is
    // written for it), std::system_error when the file cannot be written.
    // The trace's peak table goes into its file (AndiPeaks.h), which then says C1+C2.
    void AddPeaks(const Lc::ITraceDeclaration& decl, const PeakTrace& peaks) override;
    void AddTrace(const Lc::ITraceDeclaration& decl, const Lc::ITraceDataCollection& data) override;

private:
    ExportContext& m_context;          // where the files go
    AndiRunInfo m_run;                 // what every file says about the run
    std::vector<float> m_arrFloats;    // the trace being written, as the file holds it
    std::vector<double> m_arrTimes;    // its times in the file's unit, offset added when asked
    std::optional<PeakTrace> m_peaks;  // the next trace's peak table, when one was asked for
};

std::unique_ptr<FormatWriter> MakeAndiWriter(ExportContext& context);

}  // namespace Norv::Pevo::Export
