#include "tools/OpenAcquisition.h"

#include <system_error>

#include "analysis/Analysis.h"
#include "host/AcquisitionPath.h"
#include "tools/CliError.h"

namespace Norv::Pevo::Tools {

namespace fs = std::filesystem;

void RefuseEmptyAcq(const std::string& sAcq) {
    if (sAcq.empty())
        throw CliError::Usage("ACQ is empty; name a .unt file or the directory of an acquisition");
}

Lc::DuzU2::AcquisitionFiles LocateAcquisition(const std::string& sAcq) {
    RefuseEmptyAcq(sAcq);
    return Export::LocateAcquisition(sAcq);
}

OpenAcquisition::OpenAcquisition(const std::string& sAcq, bool bOpenAnalysis)
    : m_files(LocateAcquisition(sAcq)) {
    if (bOpenAnalysis) {
        m_pAnalysis = std::make_unique<Lc::DuzU2::Analysis>(m_files);
    } else if (m_files.listingError) {
        throw *m_files.listingError;
    }
}

Lc::IAnalysis& OpenAcquisition::Analysis() {
    if (!m_pAnalysis) throw std::logic_error("OpenAcquisition: the analysis was not opened");
    return *m_pAnalysis;
}

std::shared_ptr<Lc::ISpectrumSourceDeclaration> OpenAcquisition::SpectrumSource() {
    const auto arrSources = Analysis().GetSpectrumSourceDeclarations();
    if (arrSources.empty()) NoSpectra();
    return arrSources.front();
}

Export::CollectionHold OpenAcquisition::SpectrumCollection(
    const Lc::ISpectrumSourceDeclaration& source) {
    auto pCollection = Analysis().GetSpectrumCollection(source.SpectrumCollectionId());
    if (!pCollection) NoSpectra();
    return Export::CollectionHold(std::move(pCollection));
}

void OpenAcquisition::NoSpectra() const {
    throw CliError::InvalidArgument("the acquisition " + m_files.sUntPath + " has no spectra");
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
    return Export::IsAcquisitionFile(m_files, path);
}

namespace {

bool WouldJoin(const Lc::DuzU2::AcquisitionFiles& files, const fs::path& path) {
    std::error_code ec;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::equivalent(dir, fs::path(Lc::DuzU2::DirectoryOf(files.sUntPath)), ec) || ec)
        return false;
    return Export::HasAcquisitionFileName(path);
}

}  // namespace

bool OpenAcquisition::WouldJoinAcquisition(const fs::path& path) const {
    return WouldJoin(m_files, path);
}

void OpenAcquisition::RefuseToOverwrite(const fs::path& path) const {
    Tools::RefuseToOverwrite(m_files, path);
}

void RefuseToOverwrite(const Lc::DuzU2::AcquisitionFiles& files, const fs::path& path) {
    if (Export::IsAcquisitionFile(files, path)) {
        throw CliError::Usage("refusing to write " + path.string() +
                              ": it is a file of the acquisition being read");
    }
    if (WouldJoin(files, path)) {
        throw CliError::Usage(
            "refusing to write " + path.string() +
            ": in the acquisition's directory it would become a file of the acquisition");
    }
}

}  // namespace Norv::Pevo::Tools
