// The file-open dialog: the program's filter list in, the chosen path out.
#pragma once

#include "CString.h"
#include "WinUser.h"

#include <string>

class CWnd;

enum : DWORD {
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
};

struct OPENFILENAME {
    DWORD Flags;
    // Pairs of display text and pattern, each ended by a zero byte, the
    // list ended by one more.
    const char* lpstrFilter;
    const char* lpstrTitle; // null: the system's own title
    const char* lpstrDefExt;
};

class CFileDialog {
public:
    explicit CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
                         const char* lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    INT_PTR DoModal();
    // The chosen file's full path, in the file system's bytes.
    CString GetPathName() const { return m_strPathName; }

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_strFileName;
    CWnd* m_pParentWnd;
    CString m_strPathName;
    std::string m_strFilter; // the constructor's filter, in m_ofn's form
};
