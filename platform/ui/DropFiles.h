// What stands behind an HDROP: the files of one drop. Internal to the window
// layer; the dialog reads it with DragQueryFileA.
#pragma once

#include "CString.h"
#include "WinUser.h"

#include <vector>

class QMimeData;

struct HDROP__ {
    std::vector<CString> files; // the file system's bytes
    bool bFinished = false;
};

// The local files a drag carries, in order: a URI list (what Linux file
// managers send) or, failing that, plain text naming absolute paths or file
// URIs one per line.
std::vector<CString> AfxDroppedFiles(const QMimeData& data);
