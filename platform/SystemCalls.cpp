/*
 * Supplies Windows-shaped system calls over POSIX: a millisecond tick from the monotonic clock,
 * environment lookups with a case-insensitive fallback, a temporary folder taken from the
 * environment, and the executable's path read from /proc/self/exe. The command line is rebuilt
 * from argv into a function-local string that GetCommandLineA hands out, and program files are
 * recognised by device and inode.
 */
#include "SystemCalls.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

DWORD GetTickCount() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits, then cut to 32, so the count wraps about every 49.7 days.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

DWORD GetEnvironmentVariableA(const char* pszName, char* pBuffer, DWORD nSize) {
    const size_t nName = std::strlen(pszName);
    const char* pValue = std::getenv(pszName);
    if (!pValue) {
        // The exact name wins; otherwise the first entry whose name matches ignoring case, and the
        // '=' check keeps "temp" from matching an entry such as TEMPDIR=.
        for (char** env = environ; env && *env; ++env) {
            if (strncasecmp(*env, pszName, nName) == 0 && (*env)[nName] == '=') {
                pValue = *env + nName + 1;
                break;
            }
        }
    }
    if (!pValue)
        return 0;
    const size_t n = std::strlen(pValue);
    // Success returns the length without the terminator and too small returns the size with it, so
    // callers tell them apart by n < nSize; an empty value returns 0, as an unset one does.
    if (n + 1 > nSize)
        return static_cast<DWORD>(n + 1); // too small: the size needed, as Windows answers
    std::memcpy(pBuffer, pValue, n + 1);
    return static_cast<DWORD>(n);
}

CString AfxGetTempFolder() {
    char buf[PATH_MAX];
    const DWORD n = GetEnvironmentVariableA("temp", buf, sizeof buf);
    if (n > 0 && n < sizeof buf)
        return CString(buf);
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        return CString(tmpdir);
    return CString("/tmp");
}

namespace {
std::string& CommandLine() {
    static std::string line;
    return line;
}
} // namespace

CString AfxGetModuleFileName() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return CString();
    return CString(buf, static_cast<int>(n));
}

void AfxSetCommandLine(int argc, const char* const* argv) {
    // argv[0] is replaced by the resolved path: arguments "a b" and c give "/path/prog" "a b" c.
    std::string line = "\"" + AfxGetModuleFileName().Str() + "\"";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        line += ' ';
        if (arg.find(' ') != std::string::npos)
            line += "\"" + arg + "\"";
        else
            line += arg;
    }
    CommandLine() = line;
}

const char* GetCommandLineA() {
    if (CommandLine().empty())
        CommandLine() = "\"" + AfxGetModuleFileName().Str() + "\"";
    return CommandLine().c_str();
}

DWORD GetModuleFileNameA(void*, char* pFileName, DWORD nSize) {
    if (nSize == 0)
        return 0;
    const CString path = AfxGetModuleFileName();
    // Truncates silently to nSize - 1 bytes and always terminates: nSize 5 with /usr/bin/x gives
    // /usr and returns 4.
    const DWORD n = std::min<DWORD>(static_cast<DWORD>(path.GetLength()), nSize - 1);
    std::memcpy(pFileName, path.GetString(), n);
    pFileName[n] = '\0';
    return n;
}

bool AfxIsProgramFile(const CString& strPath) {
    struct stat st {};
    if (strPath.IsEmpty() || ::stat(strPath, &st) != 0)
        return false;
    auto same = [&st](const std::string& program) {
        struct stat sp {};
        return ::stat(program.c_str(), &sp) == 0 && sp.st_dev == st.st_dev &&
               sp.st_ino == st.st_ino;
    };
    if (same("/proc/self/exe"))
        return true;
    const std::string self = AfxGetModuleFileName().Str();
    const auto slash = self.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = self.substr(0, slash + 1);
    return same(folder + "zandrovelkis") || same(folder + "zandrovelkis-cli");
}
