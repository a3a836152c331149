// An edit control.
#pragma once

#include "CWnd.h"

class CEdit : public CWnd {
public:
    // 0 shows the text in clear; any other character masks it with that character.
    void SetPasswordChar(char ch);
    // The mask character in use, 0 while the text is shown.
    int GetPasswordChar() const;
    // Refuses input that would make the text longer than nBytes in the ANSI
    // code page (a double-byte character counts two).
    void LimitText(int nBytes);
    int GetLimitText() const { return m_nLimitBytes; }
    void SetSel(int nStart, int nEnd);

private:
    int m_nLimitBytes = 0;
};
