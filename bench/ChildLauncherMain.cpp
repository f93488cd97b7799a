// duzu2_bench_run: runs a command and reports its wall time and its own peak resident memory.
//
//   duzu2_bench_run FD PROGRAM [ARGS...]
//
// Writes "SECONDS MAXRSS_KIB STATUS\n" to the descriptor FD once PROGRAM has ended (STATUS its
// exit status, -1 when a signal ended it) and exits 0; exits 127 when it cannot run it.
//
// Why a process between the benchmark and the command: Linux keeps a process's peak resident
// memory across exec, and a child forked from the benchmark starts with a copy of the
// benchmark's memory (gigabytes at the large sizes), so the command's own figure would be hidden
// under the benchmark's. This small program is forked and executed first; the command is forked
// from it, from a few megabytes, so its peak is the command's own. The time is taken here too,
// from the fork of the command to its end, so that neither this program's start nor a fork of
// the large benchmark is in it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int s_CannotRun = 127;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: duzu2_bench_run FD PROGRAM [ARGS...]\n");
        return s_CannotRun;
    }
    char* pEnd = nullptr;
    const long nFd = std::strtol(argv[1], &pEnd, 10);
    if (*pEnd != '\0' || nFd < 0) return s_CannotRun;
    const int fd = static_cast<int>(nFd);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return s_CannotRun;
    if (pid == 0) {
        ::close(fd);
        ::execv(argv[2], argv + 2);
        ::_exit(s_CannotRun);
    }
    int iStatus = 0;
    struct rusage usage {};
    while (::wait4(pid, &iStatus, 0, &usage) < 0) {
        if (errno != EINTR) return s_CannotRun;
    }
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int iExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    char arrLine[128];
    const int n =
        std::snprintf(arrLine, sizeof arrLine, "%.9f %ld %d\n", dSeconds, usage.ru_maxrss, iExit);
    if (n <= 0 || ::write(fd, arrLine, static_cast<std::size_t>(n)) != n) return s_CannotRun;
    return 0;
}
