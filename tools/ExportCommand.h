// ExportCommand: `duzu2 export ACQ -o DIR [--format csv,json,...] [--force]`, everything in the
// acquisition at once: a file per trace, the spectra matrix, sampleinfo.xml as it is, and
// manifest.json describing them, written last.
//
// Refuses a non-empty DIR without --force, and always refuses to write into the acquisition's
// own directory. Refuses, before any work, --json with --format, an --mzml-* option without
// mzml among the formats, and a time option a format has no place for. Every file is written
// atomically; the work streams one trace or spectrum at a
// time. A progress bar appears on standard error when it is a terminal and the work is large.
// With --salvage a damaged acquisition is exported as far as it reads (export/walk/Salvage.h): the
// summary says how much was rescued, the manifest what was lost, and the exit status is 1.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/Command.h"
#include "tools/ExportSettings.h"

namespace Norv::Pevo::Tools {

class ExportCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                            // ACQ
    std::string m_sOutDir;                         // -o
    std::vector<std::string> m_arrFormats{"csv"};  // --format
    bool m_bForce = false;                         // --force
    bool m_bSalvage = false;                       // --salvage
    std::size_t m_nJobs = 0;                       // -j; 0: the number of cores
    MzmlSettings m_mzml;                           // --mzml-compression, --mzml-precision
    ExportPeakSettings m_peaks;                    // --peaks and the peak options
    ExportSignalSettings m_signal;                 // --wavelength and the band options
    Export::TimeOptions m_times;                   // --minutes, --apply-offsets
};

}  // namespace Norv::Pevo::Tools
