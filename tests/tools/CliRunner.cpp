#include "tests/tools/CliRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace DuzU2Test {

namespace fs = std::filesystem;

fs::path Duzu2Binary() {
    return fs::path(DUZU2_BINARY_DIR) / "tools" / "duzu2";
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = ReadFileBytes(entry.path());
    }
    return files;
}

std::size_t EntriesIn(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
    return n;
}

RunResult RunDuzu2(const std::vector<std::string>& arrArgs) {
    return RunDuzu2(arrArgs, RunOptions{});
}

namespace {

std::vector<char*> Argv(std::vector<std::string>& arrArgv) {
    std::vector<char*> arrPointers;
    for (auto& sArg : arrArgv) arrPointers.push_back(sArg.data());
    arrPointers.push_back(nullptr);
    return arrPointers;
}

// The test's environment with `arrSet` ("NAME=value") put over it.
std::vector<std::string> Environment(const std::vector<std::string>& arrSet) {
    std::vector<std::string> arrEnvironment;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry) {
        const std::string sEntry = *ppEntry;
        const std::string sName = sEntry.substr(0, sEntry.find('=') + 1);
        const bool bReplaced = std::any_of(arrSet.begin(), arrSet.end(), [&](const auto& sSet) {
            return sSet.compare(0, sName.size(), sName) == 0;
        });
        if (!bReplaced) arrEnvironment.push_back(sEntry);
    }
    arrEnvironment.insert(arrEnvironment.end(), arrSet.begin(), arrSet.end());
    return arrEnvironment;
}

// Starts arrArgv[0] (a full path) with arrArgv, standard input empty, standard output and error
// into the files given, the environment with `arrSet` over the test's own.
pid_t SpawnProgram(std::vector<std::string> arrArgv, const fs::path& outPath,
                   const fs::path& errPath, bool bTruncateOut,
                   const std::vector<std::string>& arrSet = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | (bTruncateOut ? O_TRUNC : 0), 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
    std::vector<char*> arrPointers = Argv(arrArgv);
    std::vector<std::string> arrEnvironment = Environment(arrSet);
    std::vector<char*> arrEnvironmentPointers = Argv(arrEnvironment);
    pid_t pid = 0;
    const int iSpawn = posix_spawn(&pid, arrArgv.at(0).c_str(), &actions, nullptr,
                                   arrPointers.data(), arrEnvironmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (iSpawn != 0)
        throw std::runtime_error("cannot start " + arrArgv[0] +
                                 " (is it installed? see scripts/install-deps.sh)");
    return pid;
}

pid_t Spawn(const std::vector<std::string>& arrArgs, const fs::path& outPath,
            const fs::path& errPath, bool bTruncateOut,
            const std::vector<std::string>& arrSet = {}) {
    std::vector<std::string> arrArgv = {Duzu2Binary().string()};
    arrArgv.insert(arrArgv.end(), arrArgs.begin(), arrArgs.end());
    return SpawnProgram(std::move(arrArgv), outPath, errPath, bTruncateOut, arrSet);
}

int StatusOf(int iStatus) {
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
}

}  // namespace

RunResult RunDuzu2(const std::vector<std::string>& arrArgs, const RunOptions& options) {
    const ScratchDir capture;
    const fs::path outPath = options.stdoutPath ? *options.stdoutPath : capture / "stdout";
    fs::path errPath = capture / "stderr";
    int fdMaster = -1;
    if (options.bStderrIsTerminal) {
        fdMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fdMaster < 0 || ::grantpt(fdMaster) != 0 || ::unlockpt(fdMaster) != 0)
            throw std::runtime_error("no pseudo-terminal");
        errPath = ::ptsname(fdMaster);
        ::fcntl(fdMaster, F_SETFL, ::fcntl(fdMaster, F_GETFL) | O_NONBLOCK);
    }
    const pid_t pid = Spawn(arrArgs, outPath, errPath, !options.stdoutPath, options.arrEnvironment);
    int iStatus = 0;
    RunResult result;
    if (fdMaster >= 0) {
        // The terminal's buffer is small: read it while the program runs.
        char aBuffer[4096];
        for (;;) {
            const ssize_t n = ::read(fdMaster, aBuffer, sizeof aBuffer);
            if (n > 0) {
                result.sErr.append(aBuffer, static_cast<std::size_t>(n));
                continue;
            }
            if (::waitpid(pid, &iStatus, WNOHANG) == pid) break;
            ::usleep(1000);
        }
        for (ssize_t n; (n = ::read(fdMaster, aBuffer, sizeof aBuffer)) > 0;)
            result.sErr.append(aBuffer, static_cast<std::size_t>(n));
        ::close(fdMaster);
    } else {
        while (waitpid(pid, &iStatus, 0) < 0) {
        }
        result.sErr = ReadFileBytes(errPath);
    }
    result.iExitStatus = StatusOf(iStatus);
    if (!options.stdoutPath) result.sOut = ReadFileBytes(outPath);
    return result;
}

RunResult RunProgram(const std::vector<std::string>& arrArgs) {
    const ScratchDir capture;
    const pid_t pid = SpawnProgram(arrArgs, capture / "stdout", capture / "stderr", true);
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.iExitStatus = StatusOf(iStatus);
    result.sOut = ReadFileBytes(capture / "stdout");
    result.sErr = ReadFileBytes(capture / "stderr");
    return result;
}

RunningDuzu2::RunningDuzu2(const std::vector<std::string>& arrArgs) {
    std::string sTemplate = (fs::temp_directory_path() / "duzu2-run-XXXXXX").string();
    if (::mkdtemp(sTemplate.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    m_capture = sTemplate;
    m_pid = Spawn(arrArgs, m_capture / "stdout", m_capture / "stderr", true);
}

RunningDuzu2::~RunningDuzu2() {
    if (!m_iStatus) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    std::error_code ec;
    fs::remove_all(m_capture, ec);
}

void RunningDuzu2::Signal(int iSignal) const {
    ::kill(m_pid, iSignal);
}

bool RunningDuzu2::Exited() {
    if (m_iStatus) return true;
    int iStatus = 0;
    if (::waitpid(m_pid, &iStatus, WNOHANG) != m_pid) return false;
    m_iStatus = iStatus;
    return true;
}

RunResult RunningDuzu2::Wait() {
    int iStatus = 0;
    if (!m_iStatus) {
        while (::waitpid(m_pid, &iStatus, 0) < 0) {
        }
        m_iStatus = iStatus;
    }
    RunResult result;
    result.iExitStatus = StatusOf(*m_iStatus);
    result.sOut = ReadFileBytes(m_capture / "stdout");
    result.sErr = ReadFileBytes(m_capture / "stderr");
    return result;
}

ScratchDir::ScratchDir() {
    std::string sTemplate = (fs::temp_directory_path() / "duzu2-test-XXXXXX").string();
    if (::mkdtemp(sTemplate.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    m_path = sTemplate;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& sText) {
    std::vector<std::vector<std::string>> arrRows;
    std::vector<std::string> row;
    std::string sField;
    bool bQuoted = false;
    bool bFieldStarted = false;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        const char c = sText[i];
        if (bQuoted) {
            if (c == '"' && i + 1 < sText.size() && sText[i + 1] == '"') {
                sField += '"';
                ++i;
            } else if (c == '"') {
                bQuoted = false;
            } else {
                sField += c;
            }
        } else if (c == '"') {
            bQuoted = true;
            bFieldStarted = true;
        } else if (c == ',') {
            row.push_back(sField);
            sField.clear();
            bFieldStarted = true;
        } else if (c == '\r' && i + 1 < sText.size() && sText[i + 1] == '\n') {
            row.push_back(sField);
            arrRows.push_back(row);
            row.clear();
            sField.clear();
            bFieldStarted = false;
            ++i;
        } else {
            sField += c;
            bFieldStarted = true;
        }
    }
    if (bFieldStarted || !row.empty()) {
        row.push_back(sField);
        arrRows.push_back(row);
    }
    return arrRows;
}

double ParseNumber(const std::string& sField) {
    if (sField == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (sField == "Infinity") return std::numeric_limits<double>::infinity();
    if (sField == "-Infinity") return -std::numeric_limits<double>::infinity();
    std::size_t nUsed = 0;
    const double d = std::stod(sField, &nUsed);
    if (nUsed != sField.size()) throw std::invalid_argument("not a number: " + sField);
    return d;
}

}  // namespace DuzU2Test
