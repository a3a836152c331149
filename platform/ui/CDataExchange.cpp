/*
 * Moves values between a dialog's fields and its controls in the direction m_bSaveAndValidate
 * gives, and checks them. Each DDX routine first calls PrepareCtrl or PrepareEditCtrl, which
 * records the control of the step; a DDV routine that follows reads that control through
 * LastControl, and Fail focuses it before throwing CUserException to end the transfer. When
 * loading, a control is written only when its text differs.
 */
#include "CDataExchange.h"

#include "CEdit.h"
#include "CUserException.h"
#include "Encoding.h"
#include "MessageBox.h"
#include "Messages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <cctype>
#include <climits>
#include <stdexcept>

CWnd* CDataExchange::PrepareCtrl(int nIDC) {
    CWnd* pControl = m_pDlgWnd->GetDlgItem(nIDC);
    // A missing ID is a coding error, reported as logic_error rather than as a user's failed
    // check.
    if (!pControl)
        throw std::logic_error("data exchange with a control the dialog does not have");
    m_pLastControl = pControl;
    m_bEditLastControl = false;
    return pControl;
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC) {
    CWnd* pControl = PrepareCtrl(nIDC);
    m_bEditLastControl = true;
    return pControl;
}

void CDataExchange::Fail() {
    // Focus moves only when saving; the text is selected only when the step was an edit.
    if (m_bSaveAndValidate && m_pLastControl) {
        if (m_bEditLastControl)
            static_cast<CEdit*>(m_pLastControl)->SetSel(0, -1);
        m_pLastControl->SetFocus();
    }
    throw CUserException();
}

CWnd* CDataExchange::LastControl(bool& rbEdit) const {
    rbEdit = m_bEditLastControl;
    return m_pLastControl;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // Already bound: repeated transfers bind the control only once.
    if (rControl.GetSafeWidget())
        return;
    CWnd* pControl = pDX->PrepareCtrl(nIDC);
    rControl.Attach(pControl->GetSafeWidget(), pDX->m_pDlgWnd, nIDC, pControl->GetStyle());
    pDX->m_pDlgWnd->AddSubclassed(&rControl);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value, UINT nCodePage) {
    CWnd* pControl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CString text;
        pControl->GetWindowText(text);
        // UTF-8 fields take the text as it is; only CP_ACP converts.
        if (nCodePage != CP_ACP) {
            value = text;
            return;
        }
        CString ansi;
        if (AfxUtf8ToAnsi(text.View(), ansi)) {
            value = ansi;
            return;
        }
        // Refused, not replaced: the field keeps its text and the control gets it back.
        AfxMessageBox(ZvText::kPasswordNotGbk, MB_OK | MB_ICONEXCLAMATION);
        std::string utf8;
        AfxAnsiToUtf8(value, utf8);
        pControl->SetWindowText(utf8.c_str());
        pControl->SetFocus();
        return;
    }
    CString shown = value;
    if (nCodePage == CP_ACP) {
        std::string utf8;
        AfxAnsiToUtf8(value, utf8);
        shown = CString(utf8);
    }
    CString current;
    pControl->GetWindowText(current);
    if (!(current == shown))
        pControl->SetWindowText(shown);
}

namespace {
// A decimal integer, with blanks around it and an optional sign, as the
// framework's scan accepts it.
bool ParseInt(const CString& text, int& rValue) {
    const std::string& s = text.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        bNegative = s[i++] == '-';
    long long n = 0;
    size_t nDigits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++nDigits) {
        n = n * 10 + (s[i] - '0');
        // Capped at INT_MAX + 1 so the long long never overflows and -2147483648 still parses;
        // 2147483648 passes here and fails below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // Needs at least one digit and nothing but spaces or tabs after it: " -7 " gives -7, while
    // "12a" and "+" fail.
    if (nDigits == 0 || i != s.size())
        return false;
    n = bNegative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    rValue = static_cast<int>(n);
    return true;
}
} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* pControl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CString text;
        pControl->GetWindowText(text);
        // ParseInt writes only on success, so a rejected entry leaves value as it was.
        if (!ParseInt(text, value)) {
            AfxMessageBox(ZvText::kNotInteger, MB_OK | MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        return;
    }
    CString text;
    text.Format("%d", value);
    CString current;
    pControl->GetWindowText(current);
    if (!(current == text))
        pControl->SetWindowText(text);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    pDX->PrepareCtrl(nIDC);
    const std::vector<CWnd*> group = pDX->m_pDlgWnd->GetRadioGroup(nIDC);
    // Saving with no button checked yields -1; with several checked, the last index wins.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    for (int i = 0; i < static_cast<int>(group.size()); ++i) {
        auto* pButton = qobject_cast<QAbstractButton*>(group[i]->GetSafeWidget());
        if (!pButton)
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (pButton->isChecked())
                value = i;
            continue;
        }
        // An exclusive group will not let its checked button go; a value
        // outside the group clears them all, as the system's buttons allow.
        QButtonGroup* pGroup = pButton->group();
        const bool bExclusive = pGroup && pGroup->exclusive();
        // Qt blocks unchecking the checked button of an exclusive group, so exclusivity drops for
        // that call; a value of -1 unchecks every button.
        if (bExclusive && i != value)
            pGroup->setExclusive(false);
        pButton->setChecked(i == value);
        if (bExclusive)
            pGroup->setExclusive(true);
    }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    bool bEdit = false;
    // Reads the control of the previous step, so this must follow the DDX_Text of the same field.
    CWnd* pControl = pDX->LastControl(bEdit);
    if (!pDX->m_bSaveAndValidate) {
        if (pControl && bEdit)
            static_cast<CEdit*>(pControl)->LimitText(nChars);
        return;
    }
    // Bytes, not characters: with nChars 4, "ab中" in UTF-8 is 5 bytes and fails.
    if (value.GetLength() > nChars) {
        CString text;
        text.Format(ZvText::kMaxCharsFmt, nChars);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    // Loading never checks; only an out-of-range value when saving shows the message and fails.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString text;
    text.Format(ZvText::kMinMaxIntFmt, minVal, maxVal);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}
