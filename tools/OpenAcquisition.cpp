#include "tools/OpenAcquisition.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "analysis/Analysis.h"
#include "tools/CliError.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;

bool IsUntFile(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    std::string sExtension = entry.path().extension().string();
    std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return sExtension == ".unt";
}

std::vector<fs::path> UntFilesOf(const fs::path& dir) {
    std::vector<fs::path> arrFiles;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (IsUntFile(entry)) arrFiles.push_back(entry.path());
    }
    std::sort(arrFiles.begin(), arrFiles.end());
    return arrFiles;
}

std::string JoinNames(const std::vector<fs::path>& arrFiles) {
    std::string sNames;
    for (const auto& file : arrFiles) {
        if (!sNames.empty()) sNames += ", ";
        sNames += file.filename().string();
    }
    return sNames;
}

}  // namespace

std::string ResolveUntPath(const std::string& sAcq) {
    std::error_code ec;
    if (!fs::is_directory(sAcq, ec)) return sAcq;
    const std::vector<fs::path> arrFiles = UntFilesOf(sAcq);
    if (arrFiles.empty()) {
        throw CliError::InvalidArgument("the directory " + sAcq + " holds no .unt file");
    }
    if (arrFiles.size() > 1) {
        throw CliError::InvalidArgument("the directory " + sAcq + " holds several .unt files (" +
                                        JoinNames(arrFiles) + "); name one of them");
    }
    return arrFiles.front().string();
}

OpenAcquisition::OpenAcquisition(const std::string& sAcq) {
    const std::string sUntPath = ResolveUntPath(sAcq);
    m_pAnalysis = std::make_unique<Lc::DuzU2::Analysis>(sUntPath);
    m_files = Lc::DuzU2::LocateAcquisitionFiles(sUntPath);
}

OpenAcquisition::~OpenAcquisition() {
    try {
        if (m_pAnalysis) m_pAnalysis->Dispose();
    } catch (...) {
        // Releasing is the last step; a failure here has nowhere to go.
    }
}

fs::path OpenAcquisition::Directory() const {
    return fs::path(Lc::DuzU2::DirectoryOf(m_files.sUntPath));
}

bool OpenAcquisition::IsInputFile(const fs::path& path) const {
    std::vector<std::string> arrInputs = {m_files.sUntPath, Lc::DuzU2::SpectraPathFor(m_files.sUntPath)};
    if (m_files.sSampleInfoPath) arrInputs.push_back(*m_files.sSampleInfoPath);
    arrInputs.insert(arrInputs.end(), m_files.arrKwsPaths.begin(), m_files.arrKwsPaths.end());
    for (const auto& sInput : arrInputs) {
        std::error_code ec;
        if (fs::equivalent(path, sInput, ec) && !ec) return true;
    }
    return false;
}

void OpenAcquisition::RefuseToOverwrite(const fs::path& path) const {
    if (IsInputFile(path)) {
        throw CliError::Usage("refusing to write " + path.string() +
                              ": it is a file of the acquisition being read");
    }
}

}  // namespace Norv::Pevo::Tools
