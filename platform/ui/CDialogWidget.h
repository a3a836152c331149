// The Qt side of a CDialog: it tells its CDialog of paints, drops, the
// context menu and cancelling. Internal to the window layer.
#pragma once

#include <QDialog>

class CDialog;

class CDialogWidget : public QDialog {
public:
    CDialogWidget(CDialog* pOwner, QWidget* pParent, Qt::WindowFlags flags);

    // The work that follows a paint runs from the event loop once painting is
    // over, at most once for any number of paints before it.
    void QueueAfterPaint();
    // A hover hint for the parts of the window that no control covers.
    void SetEmptyAreaHint(const QString& hint);

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void reject() override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void ShowSystemMenu(const QPoint& pos);
    // Whether a paint of the region shows any of the dialog itself, not only
    // what lies under its controls.
    bool ReachesOwnSurface(const QRegion& region) const;

    CDialog* m_pOwner;
    bool m_bAfterPaintQueued = false;
    bool m_bWatchingExposure = false;
    QString m_strEmptyAreaHint;
};
