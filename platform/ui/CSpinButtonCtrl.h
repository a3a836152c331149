// The up-down control beside its buddy edit.
#pragma once

#include "CWnd.h"

class CUpDownWidget;

class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(int nLower, int nUpper);
    void GetRange(int& rLower, int& rUpper) const;
    int SetPos(int nPos);
    int GetPos() const;

private:
    CUpDownWidget* Control() const;
};
