// CliError: a failure the duzu2 command finds itself (an ambiguous acquisition directory, an
// option that makes no sense, an output it refuses to overwrite), with the word for its kind and
// the exit status it ends the command with.
//
// Thrown by the subcommands and caught at main's edge, like the module's own errors.
#pragma once

#include <stdexcept>
#include <string>

namespace Norv::Pevo::Tools {

inline constexpr int s_ExitOk = 0;
inline constexpr int s_ExitDataError = 1;   // the acquisition or the file system failed us
inline constexpr int s_ExitUsageError = 2;  // the command line asks for something impossible

class CliError : public std::runtime_error {
public:
    CliError(std::string sKind, const std::string& sMessage, int iExitStatus)
        : std::runtime_error(sMessage), m_sKind(std::move(sKind)), m_iExitStatus(iExitStatus) {}

    static CliError Usage(const std::string& sMessage) {
        return CliError("usage error", sMessage, s_ExitUsageError);
    }
    static CliError InvalidArgument(const std::string& sMessage) {
        return CliError("invalid argument", sMessage, s_ExitDataError);
    }
    static CliError Data(const std::string& sMessage) {
        return CliError("data error", sMessage, s_ExitDataError);
    }

    const std::string& Kind() const noexcept { return m_sKind; }
    int ExitStatus() const noexcept { return m_iExitStatus; }

private:
    std::string m_sKind;  // "usage error", "invalid argument", "data error"
    int m_iExitStatus;    // what main returns
};

}  // namespace Norv::Pevo::Tools
