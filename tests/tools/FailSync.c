/* FailSync: a disk that cannot keep what is written below one directory, for the durability
 * tests. Preloaded into a program (LD_PRELOAD), it makes fsync and fdatasync of every regular
 * file below the directory named by DUZU2_FAIL_SYNC_UNDER (an absolute path without links) fail
 * with EIO; directories and everything else are synced by the C library as usual.
 *
 *   LD_PRELOAD=.../libduzu2_fail_sync.so DUZU2_FAIL_SYNC_UNDER=/tmp/out duzu2 export ...
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*SyncCall)(int);

/* Whether the file open as `fd` is a regular file below the failing directory. */
static int IsBelowFailingDirectory(int fd) {
    const char* pszDir = getenv("DUZU2_FAIL_SYNC_UNDER");
    if (pszDir == NULL || *pszDir == '\0') return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char szLink[64];
    snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", fd);
    char szPath[PATH_MAX];
    const ssize_t nPath = readlink(szLink, szPath, sizeof szPath - 1);
    if (nPath < 0) return 0;
    szPath[nPath] = '\0';
    const size_t nDir = strlen(pszDir);
    return strncmp(szPath, pszDir, nDir) == 0 && szPath[nDir] == '/';
}

static int Sync(int fd, const char* pszName) {
    if (IsBelowFailingDirectory(fd)) {
        errno = EIO;
        return -1;
    }
    SyncCall pReal = NULL;
    *(void**)(&pReal) = dlsym(RTLD_NEXT, pszName);
    if (pReal == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return pReal(fd);
}

int fsync(int fd) {
    return Sync(fd, "fsync");
}

int fdatasync(int fd) {
    return Sync(fd, "fdatasync");
}
