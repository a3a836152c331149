// An edit control.
#pragma once

#include "CWnd.h"

class CEdit : public CWnd {
public:
    // Keeps Alt+letter from typing into the edit.
    static void FilterAltKeys(QWidget* pEdit);
    // 0 shows the text in clear; any other character masks it with that character.
    void SetPasswordChar(char ch);
    // The mask character in use, 0 while the text is shown.
    int GetPasswordChar() const;
    // Keeps typed or pasted input to nBytes in the ANSI code page (a
    // double-byte character counts two): what does not fit is dropped.
    void LimitText(int nBytes);
    // Set on the edit while the program itself sets its text.
    static constexpr const char* kProgramTextProperty = "zvProgramText";
    int GetLimitText() const { return m_nLimitBytes; }
    void SetSel(int nStart, int nEnd);

private:
    int m_nLimitBytes = 0;
};
