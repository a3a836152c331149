// The application object: the one instance runs the program from InitInstance.
#pragma once

#include "CString.h"
#include "WinUser.h"

class CWnd;

class CWinApp {
public:
    // A null name: the title is the executable's file name without its extension.
    explicit CWinApp(const char* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Before the QApplication exists: what Qt formats for its own dialogs
    // (sizes, dates) follows the program's language, not the session's.
    static void PrepareLocale();
    // Once the QApplication exists: the dialog font's faces, the Chinese
    // texts of Qt's own dialogs and the desktop entry's name.
    virtual BOOL InitApplication();
    virtual BOOL InitInstance();

    HICON LoadIcon(UINT nIDResource) const;
    // The three-dimensional control look, the same on every desktop.
    void Enable3dControlsStatic();

    const char* m_pszAppName;
    CWnd* m_pMainWnd = nullptr;

private:
    CString m_strAppName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application's title: the caption of the framework's own message boxes.
const char* AfxGetAppTitle();
