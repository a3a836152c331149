// Whether a name exists in the file system, as the system's find-first
// search answers it: a folder is found as well as a file. Wildcards are
// ordinary characters in Linux names and match only themselves.
#pragma once

#include "CString.h"

class CFileFind {
public:
    BOOL FindFile(const char* pszName);
    // Steps to the entry found; FALSE once there is no further one.
    BOOL FindNextFile();
    // Whether the entry names a folder (through a link, too).
    BOOL IsDirectory() const;
    void Close() { m_bFound = false; }

private:
    bool m_bFound = false;
    bool m_bDirectory = false;
};
