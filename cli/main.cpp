// zandrovelkis-cli: the engine's two operations and its inspection, for
// scripts and batches. The work is CCliRunner's.
#include "CliRunner.h"

#include <cstdio>

int main(int argc, char** argv) {
    CCliRunner runner(stdout, stderr);
    return runner.Run(argc, argv);
}
