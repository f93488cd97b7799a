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
#include <stdexcept>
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
    std::vector<char*> arrArgv;
    for (const std::string& s : arrArgs) arrArgv.push_back(const_cast<char*>(s.c_str()));
    arrArgv.push_back(nullptr);
    ChildRun run;
    // A child's peak resident memory starts at what the forked copy of this process holds (the
    // kernel carries it over through exec), so this process gives its kept memory back first.
    Platform::ReleaseWarmBlocks();
    ::malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fdNull = ::open("/dev/null", O_WRONLY);
        if (fdNull >= 0) {
            ::dup2(fdNull, STDOUT_FILENO);
            ::dup2(fdNull, STDERR_FILENO);
        }
        ::execv(arrArgv[0], arrArgv.data());
        ::_exit(s_ExecFailed);
    }
    int iStatus = 0;
    struct rusage usage {};
    while (::wait4(pid, &iStatus, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.nMaxRssKiB = usage.ru_maxrss;
    run.iExitStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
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
