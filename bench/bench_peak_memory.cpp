// Peak memory of one operation. The transform and the working copy stream in
// 1 MiB pieces, so the resident set should not grow with the file.
//
//   zv_bench_peak_memory [MiB]             AddLayer, full mode, in this process
//   zv_bench_peak_memory --exec PROG ARGS  the peak of a child (stdin passed on)
#include "BenchFolder.h"
#include "LayerEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double PeakMiB(int nWho) {
    rusage usage{};
    ::getrusage(nWho, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

int RunChild(char** argv) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        ::execvp(argv[0], argv);
        std::perror(argv[0]);
        ::_exit(127);
    }
    int nStatus = 0;
    rusage usage{};
    if (::wait4(pid, &nStatus, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    std::printf("peak resident set of %s: %.1f MiB (exit status %d)\n", argv[0],
                static_cast<double>(usage.ru_maxrss) / 1024.0,
                WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus));
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--exec") == 0)
        return RunChild(argv + 2);

    const ULONGLONG nMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    if (nMiB == 0) {
        std::fprintf(stderr, "usage: %s [MiB] | --exec PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    try {
        CBenchFolder folder;
        const std::string strFile = folder.MakeFile("peak.bin", nMiB << 20);
        const double dBefore = PeakMiB(RUSAGE_SELF);
        CLayerEngine engine;
        const CLayerOutcome outcome = engine.AddLayer(
            CLayerRequest{CString(strFile), CString("benchmark-password"), 1, 0, 1});
        const double dAfter = PeakMiB(RUSAGE_SELF);
        if (outcome.eResult != ELayerResult::Done) {
            std::fprintf(stderr, "AddLayer did not finish: %s\n", outcome.strText.GetString());
            return 1;
        }
        std::printf("AddLayer, full mode, %llu MiB file: peak resident set %.1f MiB "
                    "(%.1f MiB before the operation)\n",
                    static_cast<unsigned long long>(nMiB), dAfter, dBefore);
    } catch (const CFileException& e) {
        std::fprintf(stderr, "file error: %s\n", e.GetErrorMessage().GetString());
        return 1;
    }
    return 0;
}
