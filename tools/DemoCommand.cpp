#include "tools/DemoCommand.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "contracts/AcquisitionLayout.h"
#include "tools/CliError.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;

// The files the demo writes, in the order they are named.
std::vector<std::string> DemoFileNames() {
    const std::string sBase(s_DemoBaseName);
    namespace Layout = Lc::AcquisitionLayout;
    return {sBase + std::string(Layout::s_TraceFileExtension),
            sBase + std::string(Layout::s_SpectraFileExtension),
            sBase + std::string(Layout::s_SampleFileExtension),
            std::string(Layout::s_SampleInfoFilename)};
}

// "a", "a and b", "a, b and c".
std::string NameList(const std::vector<std::string>& arrNames) {
    std::string sList;
    for (std::size_t i = 0; i < arrNames.size(); ++i) {
        if (i > 0) sList += i + 1 == arrNames.size() ? " and " : ", ";
        sList += arrNames[i];
    }
    return sList;
}

// A demo file already in `dir` (a link or anything else of that name counts) is replaced only
// when asked: the directory may hold an earlier demo someone changed, or files of their own.
void CheckNothingReplaced(const fs::path& dir) {
    std::vector<std::string> arrPresent;
    for (const auto& sName : DemoFileNames()) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(dir / sName, ec))) arrPresent.push_back(sName);
    }
    if (arrPresent.empty()) return;
    throw CliError::Usage("the directory " + dir.string() + " already holds " +
                          NameList(arrPresent) + "; pass --force to replace " +
                          (arrPresent.size() == 1 ? "it" : "them"));
}

}  // namespace

CLI::App* DemoCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("demo",
                                       "Write the bundled demo acquisition (a 10-minute gradient "
                                       "run with UV, DAD, MS, pumps and spectra)");
    sub->add_option("DIR", m_sDir, "the directory to write into (created when missing)")
        ->required();
    sub->add_option("--points", m_size.iPointsPerTrace, "points of each detector trace")
        ->check(CLI::Range(2, 10'000'000))
        ->capture_default_str();
    sub->add_option("--spectra", m_size.iSpectra, "number of spectra")
        ->check(CLI::Range(2, 10'000'000))
        ->capture_default_str();
    sub->add_option("--spectrum-points", m_size.iPointsPerSpectrum,
                    "points of each spectrum, 190 to 600 nm")
        ->check(CLI::Range(2, 100'000))
        ->capture_default_str();
    sub->add_flag("--force", m_bForce, "replace the demo's files when DIR already holds them");
    sub->footer(
        "Examples:\n  duzu2 demo build/demo && duzu2 info build/demo\n  duzu2 demo big --points "
        "100000 --spectra 20000\n  duzu2 demo build/demo --force");
    return sub;
}

int DemoCommand::Run() {
    if (!m_bForce) CheckNothingReplaced(m_sDir);
    WriteDemoAcquisition(m_sDir, m_size);
    std::cout << "wrote the demo acquisition to " << m_sDir << " (";
    const auto arrNames = DemoFileNames();
    for (std::size_t i = 0; i < arrNames.size(); ++i) std::cout << (i ? ", " : "") << arrNames[i];
    std::cout << ")\n";
    std::cout.flush();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools
