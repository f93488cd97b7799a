// ConvertCommand: `duzu2 convert SOURCE... -o OUTDIR [--format csv,...] [-r] [-j N]
// [--skip-existing]`, the export of many acquisitions at once, one export directory each.
//
// A SOURCE is an acquisition (a .unt file, or a directory holding one) or, with -r, a tree
// searched for them. The output mirrors the sources under OUTDIR: OUTDIR/<source name>/<path
// of the acquisition's directory below the source>. N worker threads convert N acquisitions at
// once, each with its own analysis; an export is built in a hidden directory beside its target
// and renamed into place when complete, so OUTDIR only ever holds complete exports. One
// acquisition's failure is reported and the others go on; SIGINT or SIGTERM stops the batch
// cleanly. The summary goes to standard output and OUTDIR/convert-report.json; the exit status is
// 1 when any acquisition failed. With --salvage a damaged acquisition is exported as far as it
// reads and counted as salvaged (exit status 1 too).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/Command.h"
#include "tools/ExportSettings.h"

namespace Norv::Pevo::Tools {

class ConvertCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::vector<std::string> m_arrSources;         // SOURCE...
    std::string m_sOutDir;                         // -o
    std::vector<std::string> m_arrFormats{"csv"};  // --format
    bool m_bRecursive = false;                     // -r
    std::size_t m_nJobs = 0;                       // -j; 0: the number of cores
    bool m_bSkipExisting = false;                  // --skip-existing
    bool m_bSalvage = false;                       // --salvage
    MzmlSettings m_mzml;                           // --mzml-compression, --mzml-precision
    ExportPeakSettings m_peaks;                    // --peaks and the peak options
    ExportSignalSettings m_signal;                 // --wavelength and the band options
    Export::TimeOptions m_times;                   // --minutes, --apply-offsets
};

}  // namespace Norv::Pevo::Tools
