// The data transfer between a dialog's fields and its controls, and the
// exchange and validation routines that DoDataExchange is written with.
#pragma once

#include "CString.h"
#include "WinUser.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    // The control of the current step, the one a failed check points at.
    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);
    // After the message: focus and select the control of the step, end the transfer.
    [[noreturn]] void Fail();
    // The control of the current step; rbEdit tells whether it is an edit.
    CWnd* LastControl(bool& rbEdit) const;

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    CWnd* m_pLastControl = nullptr;
    bool m_bEditLastControl = false;
};

// Binds a member control object to the dialog's control on the first transfer.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Text in UTF-8 (CP_UTF8, as paths are), or in the ANSI code page (CP_ACP,
// GBK), as passwords are hashed. A character with no GBK form is refused
// with a message, and the control gets the field's text back.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value, UINT nCodePage = CP_UTF8);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked button in the radio group that starts at nIDC, -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// The length counts bytes; writing sets the edit's limit to as many bytes.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
