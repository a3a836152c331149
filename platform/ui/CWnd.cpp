/*
 * Implements the framework window over a Qt widget. Attach binds it and tags the widget with a
 * property, so FromWidget can map a Qt widget back to its wrapper; Detach removes that tag only
 * when this wrapper owns it. Text calls pick the setter or getter by widget kind at run time and
 * keep the bytes last set, so GetWindowText can return them unchanged. UpdateData runs
 * DoDataExchange with the children's signals blocked and a depth counter raised, which SendNotify
 * checks to drop notifications. SendMessage finds the handler through the message map chain, falls
 * back to DefWindowProc, and reports framework exceptions that escape a handler.
 */
#include "CWnd.h"

#include "AfxIcon.h"
#include "CDataExchange.h"
#include "CEdit.h"
#include "CMenu.h"
#include "CUserException.h"
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <new>

namespace {
// Name of the widget property holding a pointer to the widget's first CWnd wrapper.
const char* const kWndProperty = "zvCWnd";

// Static texts without SS_NOPREFIX treat '&' as the system does: "&&" shows
// one ampersand, a single one marks a mnemonic and is not shown.
QString StripMnemonics(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // A '&' followed by a character is dropped and that character kept: "&&F" gives "&F" and
        // "&OK" gives "OK"; a trailing lone '&' is dropped by the next branch.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        shown += text[i];
    }
    return shown;
}
} // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // Clears the widget's tag when this wrapper owns it, so FromWidget stops answering with this
    // object once it is gone.
    Detach();
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // Only the terminating entry; the null base-map pointer ends FindEntry's walk up the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

void CWnd::Attach(QWidget* pWidget, CWnd* pParent, int nID, DWORD dwStyle) {
    m_pWidget = pWidget;
    m_pParent = pParent;
    m_nID = nID;
    m_dwStyle = dwStyle;
    // The first wrapper of a widget is the one FromWidget answers with.
    if (pWidget && !pWidget->property(kWndProperty).isValid())
        pWidget->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(this)));
}

void CWnd::Detach() {
    // A second wrapper of the same widget leaves the first one's mapping in place.
    if (m_pWidget && FromWidget(m_pWidget) == this)
        m_pWidget->setProperty(kWndProperty, QVariant());
    m_pWidget = nullptr;
    m_pParent = nullptr;
}

void CWnd::DestroyChildren() {
    // Member controls are only unbound, not owned; clearing m_children destroys the template-made
    // children.
    for (CWnd* pControl : m_subclassed)
        pControl->Detach();
    m_subclassed.clear();
    m_children.clear();
}

CWnd* CWnd::FromWidget(const QWidget* pWidget) {
    if (!pWidget)
        return nullptr;
    const QVariant v = pWidget->property(kWndProperty);
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

void CWnd::ResetSystemMenu() {
    m_pSysMenu = std::make_unique<CMenu>();
    m_pSysMenu->AppendMenu(MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    // A window that never called ResetSystemMenu has no menu, so revert and fetch both answer
    // null.
    if (!m_pSysMenu)
        return nullptr;
    if (bRevert) {
        ResetSystemMenu();
        return nullptr;
    }
    return m_pSysMenu.get();
}

void CWnd::SetWindowText(const char* pszText) {
    if (!m_pWidget)
        return;
    // The raw bytes are kept so GetWindowText can give them back while the widget still shows this
    // text.
    m_strTextSet = pszText ? pszText : "";
    QString text =
        QFile::decodeName(QByteArray(m_strTextSet.GetString(), m_strTextSet.GetLength()));
    // A widget of none of the kinds below keeps its text, though m_strTextSet still changes.
    if (m_pWidget->isWindow()) {
        m_pWidget->setWindowTitle(text);
    } else if (auto* pEdit = qobject_cast<QLineEdit*>(m_pWidget)) {
        // A program's text is taken whole, beyond the typing limit too, as
        // a system edit does; the data exchange's check then catches it.
        pEdit->setProperty(CEdit::kProgramTextProperty, true);
        pEdit->setText(text);
        // Lowered right after setText, so text typed later is held to the limit again.
        pEdit->setProperty(CEdit::kProgramTextProperty, false);
    } else if (auto* pButton = qobject_cast<QAbstractButton*>(m_pWidget)) {
        pButton->setText(text);
    } else if (auto* pGroup = qobject_cast<QGroupBox*>(m_pWidget)) {
        pGroup->setTitle(text);
    } else if (auto* pLabel = qobject_cast<QLabel*>(m_pWidget)) {
        // For example, "Save &As" shows as "Save As" unless the style has SS_NOPREFIX.
        pLabel->setText((m_dwStyle & SS_NOPREFIX) ? text : StripMnemonics(text));
    }
}

void CWnd::GetWindowText(CString& rString) const {
    rString.Empty();
    if (!m_pWidget)
        return;
    QString text;
    if (m_pWidget->isWindow())
        text = m_pWidget->windowTitle();
    else if (auto* pEdit = qobject_cast<QLineEdit*>(m_pWidget))
        text = pEdit->text();
    else if (auto* pButton = qobject_cast<QAbstractButton*>(m_pWidget))
        text = pButton->text();
    else if (auto* pGroup = qobject_cast<QGroupBox*>(m_pWidget))
        text = pGroup->title();
    else if (auto* pLabel = qobject_cast<QLabel*>(m_pWidget))
        text = pLabel->text();
    // While the widget shows what was set last, give back the bytes as set.
    QString shown =
        QFile::decodeName(QByteArray(m_strTextSet.GetString(), m_strTextSet.GetLength()));
    // A label shows stripped text, so the stored text is stripped before comparing: set "&Name",
    // shown "Name", match, and "&Name" comes back.
    if (qobject_cast<QLabel*>(m_pWidget) && !(m_dwStyle & SS_NOPREFIX))
        shown = StripMnemonics(shown);
    // After the user edits the text the comparison fails and the shown text is encoded instead.
    if (text == shown) {
        rString = m_strTextSet;
        return;
    }
    const QByteArray bytes = QFile::encodeName(text);
    rString = CString(bytes.constData(), static_cast<int>(bytes.size()));
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!m_pWidget)
        return FALSE;
    // isEnabled is false also when a parent is disabled, so a control in a disabled dialog reports
    // it was disabled.
    const BOOL bWasDisabled = !m_pWidget->isEnabled();
    m_pWidget->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_pWidget && m_pWidget->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
    return m_pWidget && m_pWidget->isVisible();
}

CWnd* CWnd::SetFocus() {
    CWnd* pOld = GetFocus();
    if (m_pWidget)
        m_pWidget->setFocus(Qt::OtherFocusReason);
    return pOld;
}

CWnd* CWnd::GetFocus() {
    // Null when nothing has focus or the focused widget carries no CWnd tag.
    return FromWidget(QApplication::focusWidget());
}

CWnd* CWnd::GetActiveWindow() {
    return FromWidget(QApplication::activeWindow());
}

BOOL CWnd::SetForegroundWindow() {
    if (!m_pWidget)
        return FALSE;
    m_pWidget->raise();
    m_pWidget->activateWindow();
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    // Only template-made children are searched; with a repeated id the first in template order
    // wins.
    for (const auto& pChild : m_children)
        if (pChild->m_nID == nID)
            return pChild.get();
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, const char* pszText) {
    if (CWnd* p = GetDlgItem(nID))
        p->SetWindowText(pszText);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    rString.Empty();
    if (CWnd* p = GetDlgItem(nID))
        p->GetWindowText(rString);
    // The length in bytes, zero when no control has the id.
    return rString.GetLength();
}

std::vector<CWnd*> CWnd::GetControls() const {
    std::vector<CWnd*> controls;
    for (const auto& pChild : m_children)
        controls.push_back(pChild.get());
    return controls;
}

std::vector<CWnd*> CWnd::GetRadioGroup(int nIDFirst) const {
    std::vector<CWnd*> group;
    bool bInGroup = false;
    for (const auto& pChild : m_children) {
        if (!bInGroup) {
            // The group starts at the child with id nIDFirst; its own WS_GROUP flag does not end
            // it, since the break is tested only for later children.
            bInGroup = pChild->m_nID == nIDFirst;
        } else if (pChild->m_dwStyle & WS_GROUP) {
            break;
        }
        // Non-radio controls inside the group are skipped without ending it: radios 10 (WS_GROUP),
        // 11, a static 12, radio 13 (WS_GROUP) give 10 and 11 for nIDFirst 10.
        if (bInGroup && qobject_cast<QRadioButton*>(pChild->m_pWidget))
            group.push_back(pChild.get());
    }
    return group;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (!m_pWidget)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    // Block the controls' signals: a transfer must never run a change handler.
    std::vector<QSignalBlocker> blockers;
    for (const auto& pChild : m_children)
        if (pChild->m_pWidget)
            blockers.emplace_back(pChild->m_pWidget);
    // Button groups emit their own signals, so they are blocked as well as the buttons.
    for (QButtonGroup* pGroup : m_pWidget->findChildren<QButtonGroup*>())
        blockers.emplace_back(pGroup);

    // Raises m_nDataExchange for the call and lowers it even when DoDataExchange throws.
    struct CDepth {
        int& n;
        explicit CDepth(int& r) : n(r) { ++n; }
        ~CDepth() { --n; }
    };
    BOOL bOk = TRUE;
    {
        CDepth depth(m_nDataExchange);
        try {
            DoDataExchange(&dx);
        } catch (const CUserException&) {
            bOk = FALSE;
        }
    }
    // Signals are unblocked before OnDataExchangeEnded, so its work can notify handlers again.
    blockers.clear();
    // Only the outermost transfer runs it; a nested UpdateData ends with the count still above
    // zero.
    if (m_nDataExchange == 0)
        OnDataExchangeEnded();
    return bOk;
}

int CWnd::MessageBox(const char* pszText, const char* pszCaption, UINT nType) {
    return AfxShowMessageBox(this, pszText, pszCaption ? pszCaption : "", nType);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL) {
    // One Qt icon carries every size, so the big and the small icon are the same.
    if (m_pWidget && hIcon)
        m_pWidget->setWindowIcon(hIcon->icon);
    return nullptr;
}

const AFX_MSGMAP_ENTRY* CWnd::FindEntry(UINT message, WPARAM wParam) const {
    // The walk starts at the most derived class's table, so a derived entry hides a base entry for
    // the same message.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->pfnCall; ++p) {
            if (p->nMessage != message)
                continue;
            // E.g. MAKEWPARAM(1001, BN_CLICKED) selects only ON_BN_CLICKED(1001, ...); ON_COMMAND
            // entries have code 0.
            if (message == WM_COMMAND && (p->nID != LOWORD(wParam) || p->nCode != HIWORD(wParam)))
                continue;
            return p;
        }
    }
    return nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const AFX_MSGMAP_ENTRY* p = FindEntry(message, wParam)) {
        p->pfnCall(this, wParam, lParam);
        return 0;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Every other unhandled message answers 0.
    if (message == WM_SYSCOMMAND)
        OnSysCommand(static_cast<UINT>(wParam), lParam);
    return 0;
}

void CWnd::OnSysCommand(UINT nID, LPARAM) {
    // The low four bits are masked off before comparing with SC_CLOSE.
    if ((nID & 0xFFF0) == SC_CLOSE)
        SendMessage(WM_CLOSE);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // What the framework's dispatch does with an exception: the handler has
    // stopped where it was; say so (except while painting) and carry on.
    try {
        return WindowProc(message, wParam, lParam);
    } catch (const CException& e) {
        if (message != WM_PAINT)
            AfxReportException(this, e);
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as a CMemoryException; other exception types leave
        // SendMessage.
        if (message != WM_PAINT)
            AfxReportException(this, CMemoryException());
    }
    return 0;
}

void CWnd::SendNotify(int nID, UINT nCode) {
    // Drops notifications raised while a transfer writes the controls, so change handlers never
    // see the program's own writes.
    if (IsInDataExchange())
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(nID), nCode), 0);
}
