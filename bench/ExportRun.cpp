#include "bench/ExportRun.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/WarmBlocks.h"

namespace Norv::Pevo::Bench {
namespace {

constexpr std::size_t s_BufferSize = 64 * 1024;
constexpr std::size_t s_RowRoom = 64;  // two shortest doubles, a comma and CR LF
constexpr double s_SecondsPerMinute = 60.0;
constexpr int s_ExecFailed = 127;

class RawFile {
public:
    explicit RawFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (m_fd < 0) throw std::runtime_error("cannot create " + path.string());
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile() { ::close(m_fd); }

    void Write(const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t nDone = ::write(m_fd, p, n);
            if (nDone < 0 && errno == EINTR) continue;
            if (nDone <= 0) throw std::runtime_error("write failed");
            p += nDone;
            n -= static_cast<std::size_t>(nDone);
        }
    }
    void Sync() {
        if (::fsync(m_fd) != 0) throw std::runtime_error("fsync failed");
    }

private:
    int m_fd;  // owned
};

}  // namespace

ChildRun RunChild(const std::vector<std::string>& arrArgs) {
    // The launcher runs the command and writes its figures to this pipe (see
    // ChildLauncherMain.cpp for why the command is not forked from here).
    int arrPipe[2];
    if (::pipe2(arrPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string sLauncher = DUZU2_BENCH_RUN_PATH;
    const std::string sFd = std::to_string(arrPipe[1]);
    std::vector<char*> arrArgv{const_cast<char*>(sLauncher.c_str()),
                               const_cast<char*>(sFd.c_str())};
    for (const std::string& s : arrArgs) arrArgv.push_back(const_cast<char*>(s.c_str()));
    arrArgv.push_back(nullptr);
    // The benchmark's kept memory goes back first, which makes its fork cheaper.
    Platform::ReleaseWarmBlocks();
    ::malloc_trim(0);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fdNull = ::open("/dev/null", O_WRONLY);
        if (fdNull >= 0) {
            ::dup2(fdNull, STDOUT_FILENO);
            ::dup2(fdNull, STDERR_FILENO);
        }
        ::fcntl(arrPipe[1], F_SETFD, 0);  // the launcher's, across exec
        ::execv(arrArgv[0], arrArgv.data());
        ::_exit(s_ExecFailed);
    }
    ::close(arrPipe[1]);
    std::string sLine;
    std::array<char, 128> arrRead{};
    for (;;) {
        const ssize_t n = ::read(arrPipe[0], arrRead.data(), arrRead.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sLine.append(arrRead.data(), static_cast<std::size_t>(n));
    }
    ::close(arrPipe[0]);
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ChildRun run;
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0 ||
        std::sscanf(sLine.c_str(), "%lf %ld %d", &run.dSeconds, &run.nMaxRssKiB,
                    &run.iExitStatus) != 3) {
        throw std::runtime_error("the launcher could not run " + arrArgs.front());
    }
    return run;
}

std::size_t WriteCsvWithToChars(const std::filesystem::path& path, const BenchTrace& trace) {
    RawFile file(path);
    std::array<char, s_BufferSize> arrBuffer{};
    char* const pBegin = arrBuffer.data();
    char* const pLimit = pBegin + arrBuffer.size() - s_RowRoom;
    constexpr std::string_view s_Header = "time_s,value\r\n";
    std::size_t nWritten = 0;
    char* p = std::copy(s_Header.begin(), s_Header.end(), pBegin);
    char* const pEnd = pBegin + arrBuffer.size();
    for (std::size_t i = 0; i < trace.arrValues.size(); ++i) {
        p = std::to_chars(p, pEnd, static_cast<double>(trace.arrMinutes[i]) * s_SecondsPerMinute)
                .ptr;
        *p++ = ',';
        p = std::to_chars(p, pEnd, static_cast<double>(trace.arrValues[i])).ptr;
        *p++ = '\r';
        *p++ = '\n';
        if (p >= pLimit) {
            file.Write(pBegin, static_cast<std::size_t>(p - pBegin));
            nWritten += static_cast<std::size_t>(p - pBegin);
            p = pBegin;
        }
    }
    file.Write(pBegin, static_cast<std::size_t>(p - pBegin));
    nWritten += static_cast<std::size_t>(p - pBegin);
    file.Sync();
    return nWritten;
}

void WriteBytesAndSync(const std::filesystem::path& path, std::size_t nBytes) {
    RawFile file(path);
    std::array<char, s_BufferSize> arrBuffer{};
    arrBuffer.fill('7');
    for (std::size_t nDone = 0; nDone < nBytes;) {
        const std::size_t n = std::min(arrBuffer.size(), nBytes - nDone);
        file.Write(arrBuffer.data(), n);
        nDone += n;
    }
    file.Sync();
}

}  // namespace Norv::Pevo::Bench
