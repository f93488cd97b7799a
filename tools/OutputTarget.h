// OutputTarget: where a subcommand's output goes: standard output, or what -o names.
//
// -o FILE: a regular file (new or existing) is written atomically (AtomicFile.h): nothing
// appears at its path until Commit(), an output abandoned by a failure leaves an earlier file
// there untouched, and a replaced file keeps its permissions. A character device or a FIFO
// (/dev/null, a named pipe, /dev/stdout on a pipe) is written as a stream, never replaced.
// Refused, as usage errors: "" (no name), a directory, a socket, a symbolic link to a regular
// file or to nothing (a link is never followed into a rename; name the file itself), one of
// the acquisition's files, and a name that would become part of the acquisition (a .unt, .u2,
// .kws or sampleinfo.xml in its directory). "-" is standard output. Use from one thread.
//
//   OutputTarget output(m_sOutput, &acq);
//   WriteTraceCsv(output.Stream(), *pDecl, *pData);
//   output.Commit();
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "export/io/AtomicFile.h"
#include "export/io/FdStream.h"

namespace Norv::Pevo::Tools {

class OpenAcquisition;

class OutputTarget {
public:
    // `sPath` none or "-": standard output. `pAcquisition`, when given, is the input that must
    // not be overwritten. Raises CliError (usage) for the refusals above, std::system_error
    // when a device or FIFO cannot be opened or a file cannot be created.
    OutputTarget(const std::optional<std::string>& sPath, const OpenAcquisition* pAcquisition);
    ~OutputTarget();

    std::ostream& Stream();
    // Makes the output final: renames the file into place, or writes out and closes the
    // stream. Raises std::system_error with the system's reason when the data could not be
    // written.
    void Commit();
    // True when the output is a file or device named by -o.
    bool IsNamed() const noexcept { return m_pFile || m_pDevice; }

private:
    std::string m_sPath;                             // as given, for messages
    std::unique_ptr<Export::AtomicFile> m_pFile;     // a regular file being written
    std::unique_ptr<Export::FdStreamBuf> m_pDevice;  // a device or FIFO being streamed to
    std::unique_ptr<std::ostream> m_pDeviceStream;
};

}  // namespace Norv::Pevo::Tools
