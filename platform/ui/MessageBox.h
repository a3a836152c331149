// Every message box of the program goes through AfxShowMessageBox: the
// program's own boxes (CWnd::MessageBox), the framework's validation and
// error boxes (AfxMessageBox). Tests answer them through CMessageBoxSeam.
#pragma once

#include "WinUser.h"

class CException;
class CWnd;

// pOwner may be null: the box then belongs to the application's main window.
// Returns IDOK, IDCANCEL, IDYES or IDNO.
int AfxShowMessageBox(CWnd* pOwner, const char* pszText, const char* pszCaption, UINT nType);
// The framework's own box: owned by the main window, captioned with the
// application's title.
int AfxMessageBox(const char* pszText, UINT nType = MB_OK);
// How the message dispatch reports an exception that left a handler.
void AfxReportException(CWnd* pWnd, const CException& e);
