// The C interface's export: the command's options into the one export request
// (Export::RunExport), its record into a summary.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "capi/CallGuard.h"
#include "capi/Handles.h"
#include "capi/PeakOptions.h"
#include "export/ExportEntry.h"
#include "export/batch/StagedExport.h"
#include "host/AcquisitionPath.h"
#include "include/duzu2/duzu2.h"

namespace {

using namespace Norv::Pevo;
using CApi::CallError;
using CApi::Guarded;
using CApi::Require;
namespace fs = std::filesystem;

// Refuses to write over one of the acquisition's files (by any name), as the command does.
void RefuseInputFile(const Lc::DuzU2::AcquisitionFiles& files, const fs::path& path) {
    // Handed to the export as a callback. The exception becomes DUZU2_EXPORT_REFUSED in Translate.
    if (Export::IsAcquisitionFile(files, path)) {
        throw Export::ExportTargetError("refusing to write " + path.string() +
                                        ": it is a file of the acquisition being read");
    }
}

// The request of `duzu2 export` with these options, the option names spelled as the command
// spells them.
Export::ExportRequest RequestOf(const duzu2_acquisition& acq, const char* pszOutDir,
                                const duzu2_export_options& options) {
    // Starts from the request's own defaults and changes only what the options ask for. The
    // acquisition must already have been checked for null.
    Export::ExportRequest request;
    request.files = acq.pAnalysis->Files();
    request.outDir = pszOutDir;
    request.bForce = options.force != 0;
    request.refuseInput = RefuseInputFile;
    // A count of 0 keeps the default formats and ignores the pointer. Otherwise the defaults are
    // cleared first, so the caller's list replaces them instead of adding to them.
    if (options.format_count > 0) {
        Require(options.formats, "options->formats");
        request.options.arrFormats.clear();
        for (std::size_t i = 0; i < options.format_count; ++i) {
            // Each entry is checked because building a string from a null pointer is undefined
            // behaviour. A null in the middle of the list fails the whole call.
            Require(options.formats[i], "options->formats[i]");
            request.options.arrFormats.emplace_back(options.formats[i]);
        }
    }
    request.options.bMinutes = options.minutes != 0;
    request.options.bApplyOffsets = options.apply_offsets != 0;
    request.options.bSalvage = options.salvage != 0;
    // Null means not given: the default stays and the option is not listed in arrMzmlOptionsSet.
    // Giving a value lists it even if it equals the default, so the request records what was asked
    // for explicitly.
    if (options.mzml_compression) {
        const std::string sCompression = options.mzml_compression;
        if (sCompression != "none" && sCompression != "zlib") {
            throw CallError(DUZU2_INVALID_ARGUMENT,
                            "--mzml-compression must be none or zlib, not " + sCompression);
        }
        request.options.mzmlCompression =
            sCompression == "zlib" ? Export::MzmlCompression::Zlib : Export::MzmlCompression::None;
        request.arrMzmlOptionsSet.emplace_back("--mzml-compression");
    }
    // Here 0 stands for not given, as a zeroed options struct has it. 64 and 32 are accepted; 16,
    // for example, is refused with DUZU2_INVALID_ARGUMENT.
    if (options.mzml_precision != 0) {
        if (options.mzml_precision != 64 && options.mzml_precision != 32) {
            throw CallError(DUZU2_INVALID_ARGUMENT, "--mzml-precision must be 64 or 32, not " +
                                                        std::to_string(options.mzml_precision));
        }
        request.options.mzmlPrecision = options.mzml_precision == 32
                                            ? Export::MzmlPrecision::Float32
                                            : Export::MzmlPrecision::Float64;
        request.arrMzmlOptionsSet.emplace_back("--mzml-precision");
    }
    return request;
}

// Adds what `derived` asks for (--peaks, --wavelength) to the request.
void AddDerived(Export::ExportRequest& request, const duzu2_export_derived& given) {
    // The size is checked before the other fields are read, so a struct must go through
    // duzu2_export_derived_init before it is filled in.
    CApi::RequireSize(given.size, sizeof given, "derived", "duzu2_export_derived_init");
    // A null pointer leaves that part of the request unset; peaks and signal can be given
    // separately or together.
    if (given.peaks) request.options.peaks = CApi::PeakOptionsOf(given.peaks);
    if (given.signal) request.options.signal = CApi::BandOptionsOf(given.signal);
}

// Shared by both export functions. The whole request is built and its arguments checked before the
// lock is taken and the export starts, so a bad option is reported before anything is written.
duzu2_status RunCExport(duzu2_acquisition* acq, const char* out_dir,
                        const duzu2_export_options* options, const duzu2_export_derived* derived,
                        duzu2_export_summary* summary) {
    return Guarded(acq ? acq->sUntPath.c_str() : nullptr, [&] {
        Require(acq, "acq");
        Require(out_dir, "out_dir");
        // Null options act like a struct fresh from duzu2_export_options_init, since both are
        // value-initialised.
        duzu2_export_options defaults{};
        Export::ExportRequest request = RequestOf(*acq, out_dir, options ? *options : defaults);
        if (derived) AddDerived(request, *derived);
        // The export opens the files itself; the lock keeps this acquisition's calls in turn.
        std::lock_guard lock(acq->mutex);
        acq->pAnalysis->GetTraceDeclarations();  // a closed acquisition answers with its error
        const Export::ExportOutcome outcome = Export::RunExport(request);
        // The summary is optional and is filled only after the export has returned, so a call that
        // throws leaves the caller's struct as it was.
        if (summary) {
            const Export::ExportRecord& record = outcome.record;
            duzu2_export_summary s{};
            s.files = record.arrFiles.size();
            s.traces = record.arrTraces.size();
            // Raised to at least 0 before the conversion: a negative int cast to size_t would turn
            // into an enormous count, -1 becoming the largest value the type can hold.
            s.spectra = static_cast<std::size_t>(std::max(record.SpectraWritten(), 0));
            s.sample_info = record.SampleInfoCopied() ? 1 : 0;
            s.partial = record.Partial() ? 1 : 0;
            s.lost = record.arrLost.size();
            *summary = s;
        }
        return DUZU2_OK;
    });
}

}  // namespace

extern "C" {

// Zeroes the struct, which RequestOf reads as "nothing given": default formats, compression and
// precision, and every switch off.
duzu2_status duzu2_export_options_init(duzu2_export_options* options) {
    return Guarded(nullptr, [&] {
        Require(options, "options");
        *options = duzu2_export_options{};
        return DUZU2_OK;
    });
}

// Passes no derived options, so no peaks or signal are requested; otherwise the same as
// duzu2_export_with.
duzu2_status duzu2_export(duzu2_acquisition* acq, const char* out_dir,
                          const duzu2_export_options* options, duzu2_export_summary* summary) {
    return RunCExport(acq, out_dir, options, nullptr, summary);
}

duzu2_status duzu2_export_derived_init(duzu2_export_derived* derived) {
    return Guarded(nullptr, [&] {
        Require(derived, "derived");
        *derived = duzu2_export_derived{};
        // Must follow the assignment above, which leaves the size at 0.
        derived->size = sizeof *derived;
        return DUZU2_OK;
    });
}

// Both option structs may be null. With a null derived this does exactly what duzu2_export does.
duzu2_status duzu2_export_with(duzu2_acquisition* acq, const char* out_dir,
                               const duzu2_export_options* options,
                               const duzu2_export_derived* derived, duzu2_export_summary* summary) {
    return RunCExport(acq, out_dir, options, derived, summary);
}

}  // extern "C"
