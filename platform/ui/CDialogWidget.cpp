#include "CDialogWidget.h"

#include "CDialog.h"
#include "CMenu.h"
#include "DropFiles.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QShortcut>
#include <QWindow>

CDialogWidget::CDialogWidget(CDialog* pOwner, QWidget* pParent, Qt::WindowFlags flags)
    : QDialog(pParent, flags), m_pOwner(pOwner) {
    // Alt+Space opens the system menu on Windows; here it opens its stand-in.
    auto* pShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(pShortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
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
    QueueAfterPaint();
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
    // Escape, the close box and Alt+F4 all become the cancel command.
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
