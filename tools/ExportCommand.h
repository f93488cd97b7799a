// ExportCommand: `duzu2 export ACQ -o DIR [--format csv|json] [--force]`, everything in the
// acquisition at once: a file per trace, the spectra matrix, sampleinfo.xml as it is, and
// manifest.json describing them, written last.
//
// Refuses a non-empty DIR without --force, and always refuses to write into the acquisition's
// own directory. Every file is written atomically; the work streams one trace or spectrum at a
// time. A progress bar appears on standard error when it is a terminal and the work is large.
#pragma once

#include <string>

#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class ExportCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;             // ACQ
    std::string m_sOutDir;          // -o
    std::string m_sFormat = "csv";  // --format
    bool m_bForce = false;          // --force
};

// The file name part made from a trace description: lower-case letters, digits and single
// dashes only ("UV (254nm)" gives "uv-254nm"); "trace" when nothing is left.
std::string FileNameSlug(std::string_view sDescription);

}  // namespace Norv::Pevo::Tools
