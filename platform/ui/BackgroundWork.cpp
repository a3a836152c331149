// CDialog::RunInBackground: long work on a thread of its own, the window
// alive meanwhile, with a progress bar and a way to stop it.
#include "CDialog.h"
#include "CDialogWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <thread>
#include <vector>

namespace {
// Short work looks exactly as before: no bar unless it lasts this long.
constexpr int kShowAfterMs = 333;
// At this interval the first tick past kShowAfterMs builds the panel, so the bar appears between
// 333 and about 366 ms.
constexpr int kPollMs = 33;

QString BarText(std::uint64_t nDone, std::uint64_t nTotal) {
    const QLocale locale(QLocale::Chinese, QLocale::China);
    // Percent truncates: 512 of 2048 bytes shows 25%; a zero total shows 0% rather than dividing
    // by it.
    const int nPercent = nTotal ? static_cast<int>(nDone * 100 / nTotal) : 0;
    return QStringLiteral("%1%  %2 / %3")
        .arg(nPercent)
        .arg(locale.formattedDataSize(static_cast<qint64>(nDone)),
             locale.formattedDataSize(static_cast<qint64>(nTotal)));
}
} // namespace

void CDialog::CancelBackgroundWork() {
    // Acts only while work runs and a cancel was given; the callback runs on the UI thread, and
    // RunInBackground still waits for the work itself to return.
    if (m_bBusy && m_fnCancel)
        m_fnCancel();
}

void CDialog::RunInBackground(const std::function<void()>& work, const PollFn& poll,
                              const std::function<void()>& cancel) {
    QWidget* pWindow = GetSafeWidget();
    // With no window, or inside another run's loop, the work runs inline on this thread.
    if (!pWindow || m_bBusy) {
        work();
        return;
    }

    const QPointer<QWidget> pFocus = pWindow->focusWidget();
    // Everything the user could change while the work reads what it was given.
    std::vector<std::pair<QWidget*, bool>> enabled;
    for (CWnd* pControl : GetControls())
        if (QWidget* p = pControl->GetSafeWidget()) {
            enabled.emplace_back(p, p->isEnabled());
            p->setEnabled(false);
        }
    const bool bDrops = pWindow->acceptDrops();
    pWindow->setAcceptDrops(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_bBusy = true;
    m_fnCancel = cancel;

    QEventLoop loop;
    std::exception_ptr pError;
    // The worker may capture the locals by reference because exec does not return before it posts
    // the quit, and join follows; its exception is kept and rethrown only after the window is
    // restored.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            pError = std::current_exception();
        }
        // Posted, so the quit runs on the UI thread inside exec; a worker that ends before exec
        // starts still ends the loop once exec handles the event.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QElapsedTimer elapsed;
    elapsed.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!m_pProgressPanel && elapsed.elapsed() < kShowAfterMs)
            return;
        if (!m_pProgressPanel) {
            // Along the bottom, over the OK row, whose buttons are disabled
            // meanwhile: 7 units in from the sides, 5 up from the bottom, 18 high.
            RECT rc{7, 18, 7, 5};
            MapDialogRect(&rc);
            auto* pPanel = new QWidget(pWindow);
            pPanel->setObjectName(QStringLiteral("zvProgressPanel"));
            pPanel->setAutoFillBackground(true);
            // With a base Y of 16, 18 units is 36 px and 5 units is 10 px, so in a 300 px high
            // dialog the panel sits at y 254.
            pPanel->setGeometry(rc.left, pWindow->height() - rc.bottom - rc.top,
                                pWindow->width() - rc.left - rc.right, rc.top);
            auto* pLayout = new QHBoxLayout(pPanel);
            pLayout->setContentsMargins(0, 0, 0, 0);
            auto* pNewBar = new QProgressBar(pPanel);
            pNewBar->setRange(0, 1000);
            pNewBar->setAlignment(Qt::AlignCenter);
            auto* pStop = new QPushButton(QStringLiteral("取消"), pPanel);
            QObject::connect(pStop, &QPushButton::clicked, pPanel,
                             [this] { CancelBackgroundWork(); });
            pLayout->addWidget(pNewBar, 1);
            pLayout->addWidget(pStop);
            m_pProgressPanel = pPanel;
        }
        if (!m_pProgressPanel->isVisible()) {
            m_pProgressPanel->raise();
            m_pProgressPanel->show();
            // The panel's only button is the stop button, which takes focus while the other
            // controls are disabled.
            m_pProgressPanel->findChild<QPushButton*>()->setFocus();
        }
        auto* pBar = m_pProgressPanel->findChild<QProgressBar*>();
        std::uint64_t nDone = 0, nTotal = 0;
        poll(nDone, nTotal);
        // The bar counts in thousandths: 512 of 2048 gives 250.
        pBar->setValue(nTotal ? static_cast<int>(nDone * 1000 / nTotal) : 0);
        pBar->setFormat(BarText(nDone, nTotal));
    });
    timer.start(kPollMs);
    loop.exec();
    worker.join();
    timer.stop();

    if (m_pProgressPanel)
        m_pProgressPanel->hide();
    m_bBusy = false;
    m_fnCancel = nullptr;
    QApplication::restoreOverrideCursor();
    pWindow->setAcceptDrops(bDrops);
    for (const auto& [p, bEnabled] : enabled)
        p->setEnabled(bEnabled);
    if (pFocus && pFocus->isEnabled())
        pFocus->setFocus();
    // A paint held back by OnAfterPaint while busy is queued now.
    if (m_bPaintDeferred) {
        m_bPaintDeferred = false;
        if (m_pDialog)
            m_pDialog->QueueAfterPaint();
    }
    if (pError)
        std::rethrow_exception(pError);
}
