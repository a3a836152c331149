#include "CDialogWidget.h"

#include "CDialog.h"
#include "CMenu.h"
#include "DropFiles.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QPaintEvent>
#include <QMimeData>
#include <QShortcut>
#include <QToolTip>
#include <QWindow>

CDialogWidget::CDialogWidget(CDialog* pOwner, QWidget* pParent, Qt::WindowFlags flags)
    : QDialog(pParent, flags), m_pOwner(pOwner) {
    // Alt+Space opens the system menu on Windows; here it opens its stand-in.
    auto* pShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(pShortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
    // F1 asks the window for help, wherever the focus is in it.
    auto* pHelp = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(pHelp, &QShortcut::activated, this, [this] {
        HELPINFO info{};
        if (QWidget* pFocus = focusWidget())
            if (CWnd* pWnd = CWnd::FromWidget(pFocus))
                info.iCtrlId = pWnd->GetDlgCtrlID();
        m_pOwner->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    });
}

void CDialogWidget::SetEmptyAreaHint(const QString& hint) {
    m_strEmptyAreaHint = hint;
}

bool CDialogWidget::event(QEvent* pEvent) {
    // The hint shows over the window's own surface only (a group box is part
    // of it), never over a control.
    if (pEvent->type() == QEvent::ToolTip && !m_strEmptyAreaHint.isEmpty()) {
        auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        QWidget* pUnder = childAt(pHelp->pos());
        if (!pUnder || qobject_cast<QGroupBox*>(pUnder))
            QToolTip::showText(pHelp->globalPos(), m_strEmptyAreaHint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::event(pEvent);
}

void CDialogWidget::QueueAfterPaint() {
    if (m_bAfterPaintQueued)
        return;
    m_bAfterPaintQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bAfterPaintQueued = false;
            m_pOwner->OnAfterPaint();
        },
        Qt::QueuedConnection);
}

void CDialogWidget::paintEvent(QPaintEvent* pEvent) {
    QDialog::paintEvent(pEvent);
    // A control that redraws its caret, selection or style can make Qt paint
    // the dialog behind it. That is no paint of the dialog: only a paint that
    // reaches the dialog's own surface (shown, uncovered, resized, updated by
    // the program) counts, or a blinking caret would run the work twice a second.
    if (ReachesOwnSurface(pEvent->region()))
        QueueAfterPaint();
}

bool CDialogWidget::ReachesOwnSurface(const QRegion& region) const {
    QRegion own = region;
    for (QObject* pChild : children()) {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        if (pWidget && pWidget->isVisible() && !pWidget->isWindow() &&
            !qobject_cast<const QGroupBox*>(pWidget))
            own -= pWidget->geometry();
    }
    return !own.isEmpty();
}

void CDialogWidget::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    if (!m_bWatchingExposure && windowHandle()) {
        windowHandle()->installEventFilter(this);
        m_bWatchingExposure = true;
    }
}

bool CDialogWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // The window system asks for the window's contents again (it was
    // uncovered, say). Qt answers from its backing store without a paint,
    // but for the dialog this is a paint like any other.
    if (pWatched == windowHandle() && pEvent->type() == QEvent::Expose &&
        windowHandle()->isExposed())
        QueueAfterPaint();
    return QDialog::eventFilter(pWatched, pEvent);
}

void CDialogWidget::reject() {
    // Escape, the close box and Alt+F4 all become the cancel command; while
    // work runs, they stop the work and the window stays.
    if (m_pOwner->IsBusy()) {
        m_pOwner->CancelBackgroundWork();
        return;
    }
    m_pOwner->SendMessage(WM_CLOSE);
}

void CDialogWidget::ShowSystemMenu(const QPoint& pos) {
    if (CMenu* pMenu = m_pOwner->GetSystemMenu(FALSE))
        if (const UINT nID = pMenu->TrackPopupMenu(pos, this))
            m_pOwner->SendMessage(WM_SYSCOMMAND, nID, 0);
}

void CDialogWidget::contextMenuEvent(QContextMenuEvent* pEvent) {
    // Linux window managers own the title bar's menu, so the system menu is
    // where a Linux user looks for one: a right click on the dialog.
    ShowSystemMenu(pEvent->globalPos());
    pEvent->accept();
}

void CDialogWidget::dragEnterEvent(QDragEnterEvent* pEvent) {
    if (acceptDrops() && !AfxDroppedFiles(*pEvent->mimeData()).empty())
        pEvent->acceptProposedAction();
}

void CDialogWidget::dragMoveEvent(QDragMoveEvent* pEvent) {
    if (acceptDrops() && !AfxDroppedFiles(*pEvent->mimeData()).empty())
        pEvent->acceptProposedAction();
}

void CDialogWidget::dropEvent(QDropEvent* pEvent) {
    HDROP__ drop;
    drop.files = AfxDroppedFiles(*pEvent->mimeData());
    if (drop.files.empty())
        return;
    pEvent->acceptProposedAction();
    m_pOwner->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
}
