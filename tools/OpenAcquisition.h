// OpenAcquisition: the acquisition a subcommand works on, opened through the module as any
// host would open it.
//
// ACQ on the command line is a .unt path or a directory holding exactly one .unt file. The
// object owns the Analysis and releases it (Dispose) when it goes; it also knows the input
// files so that no output ever replaces one. Use from one thread.
//
//   OpenAcquisition acq(sAcq);
//   for (const auto& pDecl : acq.Analysis().GetTraceDeclarations()) ...
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/format/SpectraSummary.h"

namespace Norv::Pevo::Tools {

// The files of the acquisition ACQ names (Export::LocateAcquisition): ACQ's own, or those of the
// one .unt file of the directory ACQ. Raises CliError (usage) for an empty ACQ and
// AcquisitionPathError for a path that names no acquisition.
Lc::DuzU2::AcquisitionFiles LocateAcquisition(const std::string& sAcq);
// Raises CliError (usage) for an empty ACQ, which names nothing.
void RefuseEmptyAcq(const std::string& sAcq);

// Raises CliError (usage) when `path` is one of the acquisition's files or would join it (a
// .unt, .u2, .kws or sampleinfo.xml in its directory).
void RefuseToOverwrite(const Lc::DuzU2::AcquisitionFiles& files, const std::filesystem::path& path);

class OpenAcquisition {
public:
    // Resolves ACQ and opens the analysis; raises the module's error when it cannot. With
    // `bOpenAnalysis` false only the files are located (Analysis() may not be called).
    explicit OpenAcquisition(const std::string& sAcq, bool bOpenAnalysis = true);
    OpenAcquisition(const OpenAcquisition&) = delete;
    OpenAcquisition& operator=(const OpenAcquisition&) = delete;
    ~OpenAcquisition();

    Lc::IAnalysis& Analysis();
    // The analysis's spectrum source; raises InvalidArgumentError "the acquisition ... has no
    // spectra" when it offers none.
    std::shared_ptr<Lc::ISpectrumSourceDeclaration> SpectrumSource();
    // The spectrum collection of `source`, held until it goes out of scope; raises as
    // SpectrumSource when the analysis hands out none.
    Export::CollectionHold SpectrumCollection(const Lc::ISpectrumSourceDeclaration& source);
    const Lc::DuzU2::AcquisitionFiles& Files() const noexcept { return m_files; }
    // The directory of the .unt file.
    std::filesystem::path Directory() const;

    // True when `path` is one of the acquisition's files (the same file, by any name).
    bool IsInputFile(const std::filesystem::path& path) const;
    // True when a file at `path` would be taken for one of the acquisition's own (a .unt,
    // .u2, .kws or sampleinfo.xml in its directory).
    bool WouldJoinAcquisition(const std::filesystem::path& path) const;
    // Raises CliError (usage) when `path` is an input file or would join the acquisition.
    void RefuseToOverwrite(const std::filesystem::path& path) const;

private:
    [[noreturn]] void NoSpectra() const;

    Lc::DuzU2::AcquisitionFiles m_files;         // where the acquisition's files are
    std::unique_ptr<Lc::IAnalysis> m_pAnalysis;  // the open analysis; disposed at the end
};

}  // namespace Norv::Pevo::Tools
