// Test seam: makes a chosen system call of the file layer fail, so tests can
// prove that a failure at any step leaves the user's file as it was.
#pragma once

#include <string>
#include <vector>

enum class EFault {
    Open,
    Read,
    Write,
    Flush,
    Rename,
    Stat,
    SetLength,
    SetStatus,
    Remove,
    Allocate, // reserving the blocks of an in-place rewrite
    TempFile, // an unnamed file (O_TMPFILE): a failure takes the named way
    CopyRange, // the kernel's copy (copy_file_range): "not here" takes read and write
    Thread,    // the keystream's own thread: a failure makes it on the calling one
    Count
};

// The nth next call of that kind (1 = the very next) fails with errno err.
void AfxInjectFault(EFault kind, int nth, int err);
void AfxClearFaults();
// Called by the file layer before each call: the errno to fail with, or 0.
int AfxCheckFault(EFault kind);
// How many calls of a kind the layer has made since the last AfxClearFaults.
int AfxFaultCallCount(EFault kind);

// The next unique parts of new file names, in order, before random ones; so
// a test can plant a file or a link at the name a copy will try first.
void AfxSetNextUniqueNames(std::vector<std::string> names);
// The next planted unique part, or empty when none is left.
std::string AfxTakeUniqueName();

// A slowed engine: each piece of a layer's pass takes at least this many
// milliseconds more (0, the default, for none); so a test can stop long
// work on a small file.
void AfxSetSlowPieces(int nMilliseconds);
int AfxSlowPieces();
