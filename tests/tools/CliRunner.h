// CliRunner: runs the built duzu2 binary as a user would and collects what it did, plus the
// small helpers the command's tests share (a scratch directory, a CSV reader).
//
// Each run gets its own files for standard output and error; nothing is shared between tests,
// so they may run in parallel.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DuzU2Test {

struct RunResult {
    int iExitStatus = -1;  // the exit status, or 128 + signal when it was killed
    std::string sOut;      // standard output, byte for byte
    std::string sErr;      // standard error
};

// The duzu2 binary of this build.
std::filesystem::path Duzu2Binary();

// Runs duzu2 with `arrArgs` (no shell involved), standard input empty.
RunResult RunDuzu2(const std::vector<std::string>& arrArgs);

// Runs another program: arrArgs[0] (a full path) with arrArgs, no shell, standard input empty.
// Raises std::runtime_error when it cannot be started.
RunResult RunProgram(const std::vector<std::string>& arrArgs);

struct RunOptions {
    std::optional<std::filesystem::path>
        stdoutPath;                  // standard output opened here (e.g. /dev/full)
    bool bStderrIsTerminal = false;  // standard error is a pseudo-terminal; sErr is what it showed
    std::vector<std::string> arrEnvironment{};  // "NAME=value" set for it, over the test's own
};
RunResult RunDuzu2(const std::vector<std::string>& arrArgs, const RunOptions& options);

// duzu2 started and left running, for a test that signals it.
class RunningDuzu2 {
public:
    explicit RunningDuzu2(const std::vector<std::string>& arrArgs);
    RunningDuzu2(const RunningDuzu2&) = delete;
    RunningDuzu2& operator=(const RunningDuzu2&) = delete;
    ~RunningDuzu2();  // kills and reaps it when still running
    void Signal(int iSignal) const;
    bool Exited();  // without waiting
    RunResult Wait();

private:
    std::filesystem::path m_capture;  // a directory for its standard output and error
    pid_t m_pid = -1;
    std::optional<int> m_iStatus;  // the wait status once reaped
};

// A new empty directory, removed with everything in it at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::filesystem::path& Path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::string& sName) const { return m_path / sName; }

private:
    std::filesystem::path m_path;  // the directory
};

std::string ReadFileBytes(const std::filesystem::path& path);
// Every regular file below `dir` (named relative to it) with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir);

// The entries of a directory, hidden ones too; of /proc/self/fd, the descriptors open.
std::size_t EntriesIn(const std::filesystem::path& dir);
inline std::size_t OpenDescriptors() {
    return EntriesIn("/proc/self/fd");
}

// Rows of an RFC 4180 document (CRLF line ends, double-quoted fields).
std::vector<std::vector<std::string>> ParseCsv(const std::string& sText);

// A CSV number field read back as a double (the words NaN, Infinity, -Infinity included).
double ParseNumber(const std::string& sField);

}  // namespace DuzU2Test
