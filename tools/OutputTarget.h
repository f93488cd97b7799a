// OutputTarget: where a subcommand's output goes: standard output, or the file named by -o,
// written atomically.
//
// The file never replaces one of the acquisition's own files; until Commit() nothing appears
// at its path, and an output abandoned by a failure leaves any earlier file there untouched.
// Owns the temporary file; use from one thread.
//
//   OutputTarget output(m_sOutput, &acq);
//   WriteTraceCsv(output.Stream(), *pDecl, *pData);
//   output.Commit();
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "export/AtomicFile.h"

namespace Norv::Pevo::Tools {

class OpenAcquisition;

class OutputTarget {
public:
    // `sPath` none or "-": standard output. `pAcquisition`, when given, is the input that must
    // not be overwritten. Raises CliError (usage) for an input file or a directory.
    OutputTarget(const std::optional<std::string>& sPath, const OpenAcquisition* pAcquisition);

    std::ostream& Stream();
    // Makes the output final: renames the file into place, or flushes standard output. Raises
    // std::system_error when the data could not be written.
    void Commit();

private:
    std::unique_ptr<Export::AtomicFile> m_pFile;  // the file being written; null for stdout
};

}  // namespace Norv::Pevo::Tools
