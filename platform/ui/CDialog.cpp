#include "CDialog.h"

#include "AfxIcon.h"
#include "CDialogWidget.h"
#include "CEdit.h"
#include "CMenu.h"
#include "CSpinButtonCtrl.h"
#include "CUpDownWidget.h"
#include "CWinApp.h"
#include "DialogTemplate.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstring>

namespace {
// The system's rounding of a * b / c.
int MulDiv(int a, int b, int c) {
    return (a * b + c / 2) / c;
}

// The size the system gives an icon in a static control: SM_CXICON by SM_CYICON.
constexpr int kIconSize = 32;
} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
// clang-format on

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    DestroyWindow();
}

void CDialog::GetBaseUnits(int& rBaseX, int& rBaseY) const {
    rBaseX = m_nBaseX;
    rBaseY = m_nBaseY;
}

void CDialog::MapDialogRect(RECT* pRect) const {
    pRect->left = MulDiv(pRect->left, m_nBaseX, 4);
    pRect->right = MulDiv(pRect->right, m_nBaseX, 4);
    pRect->top = MulDiv(pRect->top, m_nBaseY, 8);
    pRect->bottom = MulDiv(pRect->bottom, m_nBaseY, 8);
}

bool CDialog::CreateDialogWindow(CWnd* pParentWnd) {
    const CDialogTemplate* pTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (!pTemplate)
        return false;
    const CDialogTemplate& tmpl = *pTemplate;

    // No parent given: the main window owns the dialog, as the framework arranges.
    CWnd* pOwner = pParentWnd ? pParentWnd : m_pParentWnd;
    if (!pOwner && AfxGetMainWnd() != this)
        pOwner = AfxGetMainWnd();
    QWidget* pOwnerWidget = pOwner ? pOwner->GetSafeWidget() : nullptr;

    // An application window gets a taskbar entry; an owned dialog does not.
    Qt::WindowFlags flags =
        ((tmpl.dwExStyle & WS_EX_APPWINDOW) && !pOwnerWidget) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.dwStyle & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    m_pDialog = std::make_unique<CDialogWidget>(this, pOwnerWidget, flags);
    Attach(m_pDialog.get(), nullptr, 0, tmpl.dwStyle);

    const QFont font(QString::fromUtf8(tmpl.pszFaceName), tmpl.nPointSize);
    m_pDialog->setFont(font);
    // The system's dialog base units: the average width of the Latin
    // letters, and the font's height, here the height a line of text takes
    // (rounded up), so that a static text of 8 units holds one line. In the
    // CJK face that stands in for 宋体 the Latin letters are proportional and
    // wider than 宋体's half-width ones; half a Chinese character is the width
    // the templates were drawn for, so Chinese texts wrap where they did.
    const QFontMetricsF fm(font);
    const int nLetters = static_cast<int>(fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    const qreal nHalfHan = fm.horizontalAdvance(QChar(0x4E00)) / 2;
    m_nBaseX = fm.inFont(QChar(0x4E00)) ? static_cast<int>(std::lround(nHalfHan))
                                        : (nLetters / 26 + 1) / 2;
    m_nBaseY = static_cast<int>(std::ceil(fm.height()));

    RECT rc{0, 0, tmpl.cx, tmpl.cy};
    MapDialogRect(&rc);
    m_pDialog->setFixedSize(rc.right, rc.bottom);
    m_pDialog->setAcceptDrops((tmpl.dwExStyle & WS_EX_ACCEPTFILES) != 0);
    if (tmpl.dwStyle & WS_SYSMENU)
        ResetSystemMenu();
    CreateControls(tmpl);
    SetWindowText(tmpl.pszCaption);
    return true;
}

void CDialog::CreateControls(const CDialogTemplate& tmpl) {
    QWidget* pDlg = m_pDialog.get();
    std::vector<QWidget*> made;
    QButtonGroup* pGroup = nullptr;
    for (const CDialogItemTemplate& item : tmpl.items) {
        const DWORD style = item.dwStyle;
        if (style & WS_GROUP)
            pGroup = nullptr; // radio buttons after this start a new group
        RECT rc{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&rc);
        QRect geometry(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);

        const int nID = item.nID;
        std::unique_ptr<CWnd> pWnd;
        QWidget* pWidget = nullptr;
        bool bSetText = true;
        if (std::strcmp(item.pszClass, "EDIT") == 0) {
            auto* pEdit = new QLineEdit(pDlg);
            pEdit->setFrame((style & WS_BORDER) != 0);
            pEdit->setReadOnly((style & ES_READONLY) != 0);
            if (style & ES_PASSWORD)
                pEdit->setEchoMode(QLineEdit::Password);
            // A file dropped on the edit is a drop on the dialog.
            pEdit->setAcceptDrops(false);
            CEdit::FilterAltKeys(pEdit);
            QObject::connect(pEdit, &QLineEdit::textChanged, pDlg,
                             [this, nID] { SendNotify(nID, EN_CHANGE); });
            pWidget = pEdit;
            pWnd = std::make_unique<CEdit>();
        } else if (std::strcmp(item.pszClass, "BUTTON") == 0) {
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                pWidget = new QGroupBox(pDlg);
            } else {
                QAbstractButton* pButton = nullptr;
                if (type == BS_AUTORADIOBUTTON) {
                    pButton = new QRadioButton(pDlg);
                    if (!pGroup)
                        pGroup = new QButtonGroup(pDlg);
                    pGroup->addButton(pButton);
                } else {
                    auto* pPush = new QPushButton(pDlg);
                    pPush->setAutoDefault(true);
                    pPush->setDefault(type == BS_DEFPUSHBUTTON);
                    pButton = pPush;
                }
                QObject::connect(pButton, &QAbstractButton::clicked, pDlg,
                                 [this, nID] { SendNotify(nID, BN_CLICKED); });
                pWidget = pButton;
            }
            pWnd = std::make_unique<CWnd>();
        } else if (std::strcmp(item.pszClass, "STATIC") == 0) {
            auto* pLabel = new QLabel(pDlg);
            if ((style & SS_TYPEMASK) == SS_ICON) {
                // The icon sets the size; the template's names the resource as "#n".
                const UINT nIcon = static_cast<UINT>(std::atoi(item.pszText + 1));
                if (HICON hIcon = AfxLoadIconResource(nIcon))
                    pLabel->setPixmap(hIcon->icon.pixmap(kIconSize, kIconSize));
                geometry.setSize(QSize(kIconSize, kIconSize));
                bSetText = false;
            } else {
                pLabel->setTextFormat(Qt::PlainText);
                pLabel->setWordWrap(true);
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            pWidget = pLabel;
            pWnd = std::make_unique<CWnd>();
        } else if (std::strcmp(item.pszClass, "msctls_updown32") == 0) {
            auto* pUpDown = new CUpDownWidget(pDlg);
            // The automatic buddy is the control just before it in the template.
            if ((style & UDS_AUTOBUDDY) && !made.empty())
                pUpDown->SetBuddy(qobject_cast<QLineEdit*>(made.back()),
                                  (style & UDS_SETBUDDYINT) != 0, (style & UDS_ARROWKEYS) != 0);
            pWidget = pUpDown;
            pWnd = std::make_unique<CSpinButtonCtrl>();
            bSetText = false;
        } else {
            continue;
        }

        pWidget->setGeometry(geometry);
        // Every control paints its own background, so updating one does not
        // repaint the dialog behind it: a dialog paint is a real one.
        pWidget->setAutoFillBackground(true);
        if (style & WS_TABSTOP)
            pWidget->setFocusPolicy(Qt::StrongFocus);
        else if (qobject_cast<QAbstractButton*>(pWidget) || qobject_cast<QLineEdit*>(pWidget))
            pWidget->setFocusPolicy(Qt::ClickFocus);
        else
            pWidget->setFocusPolicy(Qt::NoFocus);
        pWidget->setVisible((style & WS_VISIBLE) != 0);
        pWnd->Attach(pWidget, this, nID, style);
        if (bSetText)
            pWnd->SetWindowText(item.pszText);
        made.push_back(pWidget);
        AddChild(std::move(pWnd));
    }
    // The template's first control is the top of the z-order, as on Windows.
    for (QWidget* pWidget : made)
        pWidget->lower();
    // Tab visits the controls with a tab stop in template order.
    QWidget* pPrev = nullptr;
    for (QWidget* pWidget : made) {
        if (pWidget->focusPolicy() == Qt::NoFocus)
            continue;
        if (pPrev)
            QWidget::setTabOrder(pPrev, pWidget);
        pPrev = pWidget;
    }
}

void CDialog::GotoFirstTabStop() {
    for (CWnd* pControl : GetControls()) {
        if ((pControl->GetStyle() & WS_TABSTOP) && pControl->IsWindowEnabled()) {
            pControl->SetFocus();
            return;
        }
    }
}

INT_PTR CDialog::DoModal() {
    if (!CreateDialogWindow(nullptr))
        return -1;
    if (SendMessage(WM_INITDIALOG))
        GotoFirstTabStop();
    const int nResult = m_pDialog->exec();
    DestroyWindow();
    return nResult;
}

BOOL CDialog::Create(CWnd* pParentWnd) {
    if (!CreateDialogWindow(pParentWnd))
        return FALSE;
    if (SendMessage(WM_INITDIALOG))
        GotoFirstTabStop();
    m_pDialog->show();
    return TRUE;
}

void CDialog::DestroyWindow() {
    if (!m_pDialog)
        return;
    // The framework forgets the main window once it is destroyed.
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    DestroyChildren();
    m_pSysMenu.reset();
    Detach();
    m_pDialog.reset();
}

void CDialog::EndDialog(int nResult) {
    if (m_pDialog)
        m_pDialog->done(nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CDialog::SetEmptyAreaHint(const char* pszText) {
    if (m_pDialog)
        m_pDialog->SetEmptyAreaHint(QString::fromUtf8(pszText));
}

void CDialog::OnAfterPaint() {
    // A paint that came while a transfer shows its message waits for the
    // transfer's end, so a repaint never stacks a second message on the first.
    // While work runs on its own thread the window shows what it had; the
    // work's end brings its own inspection.
    if (IsInDataExchange() || m_bBusy) {
        m_bPaintDeferred = true;
        return;
    }
    SendMessage(WM_PAINT);
}

void CDialog::OnDataExchangeEnded() {
    if (m_bPaintDeferred && m_pDialog && !m_bBusy) {
        m_bPaintDeferred = false;
        m_pDialog->QueueAfterPaint();
    }
}
