/*
 * Forwards range and position calls to the CUpDownWidget under this window, found by dynamic_cast;
 * with no such widget, setters do nothing and getters answer zero.
 */
#include "CSpinButtonCtrl.h"

#include "CUpDownWidget.h"

CUpDownWidget* CSpinButtonCtrl::Control() const {
    return dynamic_cast<CUpDownWidget*>(m_pWidget);
}

void CSpinButtonCtrl::SetRange(int nLower, int nUpper) {
    if (CUpDownWidget* p = Control())
        p->SetRange(nLower, nUpper);
}

void CSpinButtonCtrl::GetRange(int& rLower, int& rUpper) const {
    rLower = rUpper = 0;
    if (CUpDownWidget* p = Control()) {
        rLower = p->Lower();
        rUpper = p->Upper();
    }
}

int CSpinButtonCtrl::SetPos(int nPos) {
    CUpDownWidget* p = Control();
    if (!p)
        return 0;
    // The old position is the buddy's number when it holds one.
    const int nOld = p->Pos();
    p->SetPos(nPos);
    return nOld;
}

int CSpinButtonCtrl::GetPos() const {
    CUpDownWidget* p = Control();
    return p ? p->Pos() : 0;
}
