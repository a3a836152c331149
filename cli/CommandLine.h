// What a command line asks for. Parsing only: nothing here opens a file or
// reads the password, so a usage error costs the user nothing.
#pragma once

#include "CString.h"

#include <vector>

enum class ECliCommand { None, Status, Encrypt, Decrypt, Help, Version };

class CCommandLine {
public:
    // False on a usage error; m_strError then says why.
    bool Parse(int argc, const char* const* argv);

    ECliCommand m_eCommand = ECliCommand::None;
    int m_nMode = 0;           // 0 partial, 1 full
    int m_nMaxLayers = 0;      // 1..255 as given; 0 when the file's own maximum is kept
    bool m_bRecursive = false; // -r: folders stand for the regular files below them
    bool m_bQuiet = false;     // -q: no progress line on a terminal
    std::vector<CString> m_files;
    CString m_strError;

private:
    bool ParseMax(const char* pszValue);
    bool Fail(const CString& strError);
};
