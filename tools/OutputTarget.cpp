#include "tools/OutputTarget.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "tools/CliError.h"
#include "tools/OpenAcquisition.h"

namespace Norv::Pevo::Tools {

OutputTarget::OutputTarget(const std::optional<std::string>& sPath,
                           const OpenAcquisition* pAcquisition) {
    if (!sPath || *sPath == "-") return;
    const std::filesystem::path path(*sPath);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw CliError::Usage("the output " + *sPath + " is a directory; name a file");
    }
    if (pAcquisition) pAcquisition->RefuseToOverwrite(path);
    m_pFile = std::make_unique<Export::AtomicFile>(path);
}

std::ostream& OutputTarget::Stream() { return m_pFile ? m_pFile->Stream() : std::cout; }

void OutputTarget::Commit() {
    if (m_pFile) {
        m_pFile->Commit();
        return;
    }
    std::cout.flush();
    if (!std::cout) throw std::system_error(EIO, std::generic_category(), "cannot write to standard output");
}

}  // namespace Norv::Pevo::Tools
