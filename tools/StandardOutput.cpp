#include "tools/StandardOutput.h"

#include <unistd.h>

#include <iostream>
#include <system_error>

#include "export/io/FdStream.h"

namespace Norv::Pevo::Tools {
namespace {

// Never freed: std::cout is flushed once more when the process exits, after every static here.
Export::FdStreamBuf* s_pStandardOutput = nullptr;

}  // namespace

void InstallStandardOutput() {
    if (s_pStandardOutput) return;
    s_pStandardOutput = new Export::FdStreamBuf(STDOUT_FILENO, false);
    std::cout.rdbuf(s_pStandardOutput);
}

void FlushStandardOutput() {
    std::cout.flush();
    const int iErrno = s_pStandardOutput ? s_pStandardOutput->Error() : 0;
    if (iErrno != 0)
        throw std::system_error(iErrno, std::generic_category(), "cannot write to standard output");
    if (!std::cout)
        throw std::system_error(EIO, std::generic_category(), "cannot write to standard output");
}

}  // namespace Norv::Pevo::Tools
