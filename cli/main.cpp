// zandrovelkis-cli: the engine's two operations and its inspection, for
// scripts and batches. The work is CCliRunner's.
#include "CliRunner.h"
#include "FaultInjection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    // The tests' slowed engine, so that stopping long work can be shown on a
    // small file; it only ever adds a pause between pieces.
    if (const char* pszSlow = std::getenv("ZV_TEST_SLOW_PIECES_MS"))
        AfxSetSlowPieces(std::atoi(pszSlow));
    CCliRunner runner(stdout, stderr);
    const int nExit = runner.Run(argc, argv);
    // A script must not take lost result lines (a full disk, a closed pipe) for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zandrovelkis-cli: %s\n", std::strerror(errno ? errno : EIO));
        return CCliRunner::EXIT_FAILED;
    }
    return nExit;
}
