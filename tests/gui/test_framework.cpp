// The window layer itself: the dispatch boundary, the work after a paint,
// message boxes and their seam, drops, and texts that cross into controls.
#include "CFileException.h"
#include "DropFiles.h"
#include "GuiFixture.h"
#include "Messages.h"
#include "SystemCalls.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {
// Resource id shared by the CDialog base call and the registered template below; the two must stay
// equal for Create() to build this dialog.
constexpr UINT IDD_TEST = 900;
// Id of the one button, used by the message map, by GetDlgItem in the tests and by the template
// entry.
constexpr int IDC_THROW = 10;

// A small dialog whose handler raises whatever the test asks for.
class CThrowingDlg : public CDialog {
public:
    // The template is registered on every construction, so each test that builds a CThrowingDlg
    // has it in place before Create(); the button sits at 5,5 with size 40x14 in the template's
    // units.
    CThrowingDlg() : CDialog(IDD_TEST) {
        AfxRegisterDialogTemplate(CDialogTemplate{
            IDD_TEST,
            "测试",
            "宋体",
            9,
            120,
            60,
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
            0,
            {{"BUTTON", "抛出", IDC_THROW, 5, 5, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP}}});
    }
    // Called by OnThrow; left empty, the handler runs to its end and sets m_bHandlerFinished.
    std::function<void()> m_raise;
    // Makes OnPaint throw a file exception after it has counted the call.
    bool m_bRaiseOnPaint = false;
    // Reset at the start of OnThrow, so it stays false exactly when something thrown out of
    // m_raise left the handler early.
    bool m_bHandlerFinished = false;
    // Counts OnPaint calls; the tests compare it with Qt's own paint events to see when OnPaint
    // runs and how often.
    int m_nPaints = 0;
    // Accumulated with |=, so a single OnPaint call made while a painter was open stays recorded
    // for the rest of the dialog's life.
    bool m_bPaintedInsidePaintEvent = false;

protected:
    // Resetting first keeps an earlier completed run from hiding a throw in this one.
    void OnThrow() {
        m_bHandlerFinished = false;
        if (m_raise)
            m_raise();
        m_bHandlerFinished = true;
    }
    void OnPaint() {
        ++m_nPaints;
        // paintingActive() is true only while a QPainter is open on the widget;
        // workAfterPaintRunsOnceAfterPainting expects this never to happen.
        m_bPaintedInsidePaintEvent |= GetSafeWidget()->paintingActive();
        // The throw comes after the increment, so a test can see that OnPaint ran even though it
        // did not return.
        if (m_bRaiseOnPaint)
            AfxThrowFileException(CFileException::accessDenied, EACCES, "/p");
    }
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(CThrowingDlg, CDialog)
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_THROW, OnThrow)
END_MESSAGE_MAP()
// clang-format on

std::string Base(const std::string& path) {
    // rfind returns npos for a name without '/', and npos + 1 wraps to 0, so the whole string is
    // kept; "/usr/bin/zv.bin" gives "zv.bin".
    std::string name = path.substr(path.rfind('/') + 1);
    // Cuts at the last dot unless there is none or it is the first character: "zv.bin" gives "zv",
    // "a.b.c" gives "a.b", ".hidden" stays ".hidden".
    return name.substr(0, name.rfind('.') == std::string::npos || name.rfind('.') == 0
                              ? name.size()
                              : name.rfind('.'));
}
} // namespace

class TestFramework : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after every test function, so each one starts with
    // boxes recorded through the seam and answered from its queue instead of shown.
    void init() { CMessageBoxSeam::Activate(); }
    void cleanup() { CMessageBoxSeam::Deactivate(); }
    void appTitleIsTheProgramsName();
    void exceptionsLeavingAHandler_data();
    void exceptionsLeavingAHandler();
    void nothingIsShownForARepaint();
    void workAfterPaintRunsOnceAfterPainting();
    void aControlRedrawingItselfIsNoPaintOfTheDialog();
    void seamAnswersInOrder();
    void realBoxes();
    void droppedFileNames();
    void pathBytesSurviveTheField();
    void radioGroupCanShowNone();
    void modalRunEndsOnlyByCancelling_data();
    void modalRunEndsOnlyByCancelling();
    void shortBackgroundWorkShowsNothing();
    void longBackgroundWorkShowsProgressAndStops_data();
    void longBackgroundWorkShowsProgressAndStops();
    void backgroundWorkFailureReachesTheHandler();
};

void TestFramework::appTitleIsTheProgramsName() {
    // The title must equal the executable's base name with its extension stripped by Base.
    QCOMPARE(QString::fromUtf8(AfxGetAppTitle()), QString::fromStdString(Base(ModulePath())));
    // Guards against both sides being empty, which would make the comparison above pass.
    QVERIFY(!QString::fromUtf8(AfxGetAppTitle()).isEmpty());
}

void TestFramework::exceptionsLeavingAHandler_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("type");
    // The kind column selects the case in the switch of exceptionsLeavingAHandler; file exceptions
    // expect a stop icon with the file named in the text.
    QTest::newRow("file exception")
        << 0 << Q("没有找到 /data/x.txt。") << uint(MB_OK | MB_ICONSTOP);
    // A file exception raised without a file name is expected to use the generic unnamed-file
    // wording in its message.
    QTest::newRow("file exception naming no file")
        << 1 << Q("在存取 一未命名文件 时磁盘已满。") << uint(MB_OK | MB_ICONSTOP);
    QTest::newRow("memory exception")
        << 2 << Q("内存不足。") << uint(MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    // A plain std::bad_alloc escaping a handler is expected to be reported exactly like the
    // framework's own memory exception.
    QTest::newRow("allocation failure")
        << 3 << Q("内存不足。") << uint(MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

void TestFramework::exceptionsLeavingAHandler() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(uint, type);
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    // Each case raises; the test relies on that, since the switch has no break between cases.
    dlg.m_raise = [kind] {
        switch (kind) {
        case 0:
            AfxThrowFileException(CFileException::fileNotFound, ENOENT, "/data/x.txt");
        case 1:
            AfxThrowFileException(CFileException::diskFull, ENOSPC);
        case 2:
            AfxThrowMemoryException();
        default:
            throw std::bad_alloc();
        }
    };
    auto* pButton = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_THROW)->GetSafeWidget());
    // Two rounds show that the dispatch boundary recovers: the second throw again yields one box,
    // not two.
    for (int i = 0; i < 2; ++i) {
        pButton->click();
        // Records are read only after Pump, so anything the click left queued has run first.
        Pump();
        const auto shown = CMessageBoxSeam::TakeShown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(Q(shown[0].strText), text);
        QCOMPARE(Q(shown[0].strCaption), Q(AfxGetAppTitle()));
        QCOMPARE(uint(shown[0].nType), type);
        // The handler stopped where it was; the dialog goes on.
        QVERIFY(!dlg.m_bHandlerFinished);
        QVERIFY(dlg.GetSafeWidget()->isVisible());
    }
    dlg.m_raise = nullptr;
    // No Pump is needed here: the handler is expected to run within click() itself.
    pButton->click();
    QVERIFY(dlg.m_bHandlerFinished);
}

void TestFramework::nothingIsShownForARepaint() {
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    // QTRY_VERIFY waits for the first paint, so the later count is not disturbed by the initial
    // show.
    QTRY_VERIFY(dlg.m_nPaints > 0);
    dlg.m_bRaiseOnPaint = true;
    const int nBefore = dlg.m_nPaints;
    dlg.GetSafeWidget()->repaint();
    Pump();
    // Exactly one more call proves OnPaint ran and threw, while no box was recorded and the window
    // stayed up.
    QCOMPARE(dlg.m_nPaints, nBefore + 1);
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
    QVERIFY(dlg.GetSafeWidget()->isVisible());
}

void TestFramework::workAfterPaintRunsOnceAfterPainting() {
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    QTRY_VERIFY(dlg.m_nPaints > 0);
    // Drains any work left from the first paint so nBefore is stable.
    Pump();
    const int nBefore = dlg.m_nPaints;
    // Several paints before the event loop gets back: the work runs once,
    // and never while the painter is active.
    for (int i = 0; i < 3; ++i)
        dlg.GetSafeWidget()->repaint();
    // repaint() paints synchronously, yet the count has not moved: OnPaint runs later, from the
    // event loop.
    QCOMPARE(dlg.m_nPaints, nBefore);
    Pump();
    // Three paints before one Pump give one call, not three.
    QCOMPARE(dlg.m_nPaints, nBefore + 1);
    QVERIFY(!dlg.m_bPaintedInsidePaintEvent);
    // No paint, no work.
    Pump();
    // A short wait lets any late timer fire; the count must still be unchanged.
    QTest::qWait(30);
    QCOMPARE(dlg.m_nPaints, nBefore + 1);
}

void TestFramework::aControlRedrawingItselfIsNoPaintOfTheDialog() {
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    QTRY_VERIFY(dlg.m_nPaints > 0);
    Pump();
    // A control that does not paint its own background: Qt paints the dialog
    // behind it whenever it redraws (a caret, a selection, a style change).
    QWidget* pControl = dlg.GetDlgItem(IDC_THROW)->GetSafeWidget();
    // With these three settings off, Qt must paint the dialog's background behind the button
    // whenever the button redraws.
    pControl->setAutoFillBackground(false);
    pControl->setAttribute(Qt::WA_OpaquePaintEvent, false);
    pControl->setAttribute(Qt::WA_NoSystemBackground, false);
    struct CPaintCounter : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override {
            // The bool converts to 0 or 1, counting Qt paint events on the dialog; returning false
            // lets every event through untouched.
            n += pEvent->type() == QEvent::Paint;
            return false;
        }
    } dialogPaints;
    dlg.GetSafeWidget()->installEventFilter(&dialogPaints);
    const int nBefore = dlg.m_nPaints;
    for (int i = 0; i < 3; ++i) {
        pControl->repaint();
        Pump();
    }
    QVERIFY(dialogPaints.n > 0); // the dialog was painted behind the control...
    QCOMPARE(dlg.m_nPaints, nBefore); // ...which is no paint of the dialog
    // Part of the dialog's own surface is: the work runs.
    dlg.GetSafeWidget()->repaint(QRect(0, dlg.GetSafeWidget()->height() - 3, 3, 3));
    Pump();
    QCOMPARE(dlg.m_nPaints, nBefore + 1);
    // dialogPaints was declared after dlg and is destroyed first, so the filter is removed before
    // that happens.
    dlg.GetSafeWidget()->removeEventFilter(&dialogPaints);
}

void TestFramework::seamAnswersInOrder() {
    CMessageBoxSeam::PushAnswer(IDYES);
    CMessageBoxSeam::PushAnswer(IDNO);
    // Queued answers are returned in the order pushed: first IDYES, then IDNO.
    QCOMPARE(AfxShowMessageBox(nullptr, "a", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
    QCOMPARE(AfxShowMessageBox(nullptr, "b", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Nothing queued: the answer that changes nothing.
    QCOMPARE(AfxShowMessageBox(nullptr, "c", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
    // With the queue empty, an OK/Cancel box answers IDCANCEL and an OK box answers IDOK.
    QCOMPARE(AfxShowMessageBox(nullptr, "d", "c", MB_OKCANCEL), IDCANCEL);
    QCOMPARE(AfxMessageBox("e", MB_OK | MB_ICONSTOP), IDOK);
    const auto shown = CMessageBoxSeam::TakeShown();
    // All five calls were recorded, including those answered without a queued value.
    QCOMPARE(shown.size(), size_t(5));
    QCOMPARE(Q(shown[4].strText), QStringLiteral("e"));
    QCOMPARE(Q(shown[4].strCaption), Q(AfxGetAppTitle()));
    // TakeShown empties the record, so a second call returns nothing.
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestFramework::realBoxes() {
    // Real QMessageBox windows are shown here; the seam is turned on again at the end.
    CMessageBoxSeam::Deactivate();
    QString title, text;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Registers a callback for the next modal widget, which records what the box shows and then
    // lets answer close it.
    auto inspectThen = [&](std::function<void(QMessageBox*)> answer) {
        // answer is captured by value because inspectThen's parameter is gone by the time the box
        // appears; the other captures refer to locals of realBoxes, which outlive it.
        WhenShown(ActiveModal, [&, answer](QWidget* pWidget) {
            auto* pBox = qobject_cast<QMessageBox*>(pWidget);
            // Any other modal widget is ignored.
            if (!pBox)
                return;
            title = pBox->windowTitle();
            text = pBox->text();
            icon = pBox->icon();
            buttons.clear();
            for (QAbstractButton* pButton : pBox->buttons())
                buttons << pButton->text();
            // Sorted so the comparison does not depend on the order in which the buttons are laid
            // out.
            buttons.sort();
            defaultButton = pBox->defaultButton() ? pBox->defaultButton()->text() : QString();
            answer(pBox);
        });
    };

    inspectThen([](QMessageBox* pBox) { pBox->button(QMessageBox::No)->click(); });
    QCOMPARE(AfxShowMessageBox(nullptr, ZvText::kConfirmEncrypt, ZvText::kCaptionConfirm,
                               MB_YESNO | MB_ICONQUESTION),
             IDNO);
    QCOMPARE(title, Q("确定"));
    QCOMPARE(text, Q("你确定要对此文件加密？"));
    QCOMPARE(icon, QMessageBox::Question);
    // Yes and No carry the &Y and &N mnemonics, and Yes is the default button.
    QCOMPARE(buttons, (QStringList{Q("否(&N)"), Q("是(&Y)")}));
    QCOMPARE(defaultButton, Q("是(&Y)"));

    // Escape on a box whose only button is OK is still expected to give IDOK.
    inspectThen([](QMessageBox* pBox) { QTest::keyClick(pBox, Qt::Key_Escape); });
    QCOMPARE(AfxMessageBox("没有找到 x。", MB_OK | MB_ICONSTOP), IDOK);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QStringList{Q("确定")});
    // A message box with no caption takes the application title.
    QCOMPARE(title, Q(AfxGetAppTitle()));

    inspectThen([](QMessageBox* pBox) { pBox->button(QMessageBox::Ok)->click(); });
    QCOMPARE(AfxShowMessageBox(nullptr, ZvText::kEncrypted, ZvText::kCaptionResult,
                               MB_OK | MB_ICONWARNING),
             IDOK);
    QCOMPARE(icon, QMessageBox::Warning);
    // Restores the state set up by init before cleanup runs.
    CMessageBoxSeam::Activate();
}

void TestFramework::droppedFileNames() {
    QMimeData uris;
    // A name that is not UTF-8 keeps its own bytes; other schemes are no files.
    uris.setData(QStringLiteral("text/uri-list"),
                 "file:///tmp/%D6%D0%20a.txt\r\nhttps://example.org/b\r\nfile:///tmp/c.txt\r\n");
    std::vector<CString> files = AfxDroppedFiles(uris);
    QCOMPARE(files.size(), size_t(2));
    // Compares with an explicit length so the bytes are checked exactly as stored.
    QCOMPARE(QByteArray(files[0].GetString(), files[0].GetLength()),
             QByteArray("/tmp/\xD6\xD0 a.txt"));
    QCOMPARE(QByteArray(files[1].GetString()), QByteArray("/tmp/c.txt"));

    QMimeData text;
    // In plain text, absolute paths and file URIs are taken and the relative name is dropped.
    text.setText(QStringLiteral("/abs/one\nrelative\nfile:///abs/two\n"));
    files = AfxDroppedFiles(text);
    QCOMPARE(files.size(), size_t(2));
    QCOMPARE(QByteArray(files[0].GetString()), QByteArray("/abs/one"));
    QCOMPARE(QByteArray(files[1].GetString()), QByteArray("/abs/two"));

    HDROP__ drop;
    drop.files = {CString("/a"), CString("/bb")};
    char buf[8];
    // An index of 0xFFFFFFFF returns the number of files instead of a name.
    QCOMPARE(DragQueryFileA(&drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // Returns 3, the length of "/bb" without its terminator, and copies the name into the 8-byte
    // buffer.
    QCOMPARE(DragQueryFileA(&drop, 1, buf, sizeof buf), 3u);
    QCOMPARE(QByteArray(buf), QByteArray("/bb"));
    DragFinish(&drop);
    // After DragFinish the drop holds no files, so any query returns 0.
    QCOMPARE(DragQueryFileA(&drop, 0, buf, sizeof buf), 0u);
}

void TestFramework::pathBytesSurviveTheField() {
    CShownDialog d;
    // A file named in GBK, as one copied from a Windows disk can be.
    const std::string path = d.folder.Path() + "/\xB1\xA8\xB8\xE6.doc";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(::write(fd, "0123456789", 10) == 10);
    ::close(fd);
    d.dlg.m_strFile = CString(path);
    d.dlg.UpdateData(FALSE);
    // Marked changed, as a path change in the window marks it, before asking for the status to be
    // refreshed.
    d.dlg.m_bFileChanged = TRUE;
    d.dlg.RefreshFileStatus();
    QCOMPARE(QByteArray(d.dlg.m_strFile.GetString(), d.dlg.m_strFile.GetLength()),
             QByteArray::fromStdString(path));
    // The status shows the file was found under its raw-byte name.
    QCOMPARE(d.Status(), Q("文件未加密"));
}

void TestFramework::radioGroupCanShowNone() {
    CShownDialog d;
    // -1 must leave both radios unchecked.
    d.dlg.m_nPurpose = -1;
    d.dlg.UpdateData(FALSE);
    QVERIFY(!d.Button(IDC_PURPOSE_ENCRYPT)->isChecked());
    QVERIFY(!d.Button(IDC_PURPOSE_DECRYPT)->isChecked());
    d.dlg.m_nPurpose = 5;
    // Reading back a group with none checked stores -1 over the 5.
    d.dlg.UpdateData(TRUE);
    QCOMPARE(d.dlg.m_nPurpose, -1);
    d.dlg.m_nPurpose = 1;
    // Value 1 checks the decrypt radio, the second in the group.
    d.dlg.UpdateData(FALSE);
    QVERIFY(d.Button(IDC_PURPOSE_DECRYPT)->isChecked());
    QVERIFY(!d.Button(IDC_PURPOSE_ENCRYPT)->isChecked());
}

void TestFramework::modalRunEndsOnlyByCancelling_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << 0;
    QTest::newRow("the Cancel button") << 1;
    QTest::newRow("the close box") << 2;
    // The way column selects the case in the switch of modalRunEndsOnlyByCancelling.
    QTest::newRow("the system menu's close item") << 3;
}

void TestFramework::modalRunEndsOnlyByCancelling() {
    QFETCH(int, way);
    CTempFolder folder;
    const std::string path = folder.File("f.txt");
    const Bytes original = RandomBytes(200, 1);
    WriteAll(path, original);
    // argv[0] is the program name and argv[1] the file the dialog is to open.
    const char* argv[] = {"zandrovelkis", path.c_str()};
    AfxSetCommandLine(2, argv);

    CZandrovelkisDlg dlg;
    // Set so the test can check that it is cleared to null once the modal run ends.
    AfxGetApp()->m_pMainWnd = &dlg;
    bool bOpenAfterOk = false;
    WhenShown(
        [&]() -> QWidget* {
            QWidget* p = dlg.GetSafeWidget();
            // Waits until the window is visible and its first paint has been handled, so the file
            // has been inspected before anything is typed.
            return p && p->isVisible() && !dlg.m_bFirstPaint ? p : nullptr;
        },
        [&](QWidget* pWindow) {
            Pump();
            qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PASSWORD)->GetSafeWidget())
                ->setText(QStringLiteral("pw"));
            Pump();
            // The queued IDYES answers the confirmation question that OK asks.
            CMessageBoxSeam::PushAnswer(IDYES);
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK)->GetSafeWidget())->click();
            Pump();
            // Recorded here, since a QVERIFY inside this callback would return only from the
            // lambda.
            bOpenAfterOk = pWindow->isVisible();
            switch (way) {
            case 0:
                QTest::keyClick(pWindow, Qt::Key_Escape);
                break;
            case 1:
                qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDCANCEL)->GetSafeWidget())->click();
                break;
            case 2:
                pWindow->close();
                break;
            default:
                dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
        });
    // Every way of closing is expected to end DoModal with IDCANCEL, even after a successful OK.
    QCOMPARE(dlg.DoModal(), INT_PTR(IDCANCEL));
    QVERIFY(bOpenAfterOk);
    QVERIFY(ReadAll(path) != original); // OK did its work...
    const auto shown = CMessageBoxSeam::TakeShown();
    // The first record is the question, the second the result.
    QCOMPARE(shown.size(), size_t(2)); // ...asked first, then reported
    QCOMPARE(Q(shown[1].strText), Q("加密成功！"));
    QCOMPARE(AfxGetApp()->m_pMainWnd, nullptr);
    // The modal run destroys the window, leaving no widget behind.
    QCOMPARE(dlg.GetSafeWidget(), nullptr);
}

namespace {
// Work that counts to nSteps, one step per 5 ms, unless stopped.
struct CSlowWork {
    // Atomic because the stop request and Poll can happen while Run is in progress.
    std::atomic<bool> bStop{false};
    std::atomic<std::uint64_t> nDone{0};
    // Set before the work starts and never changed afterwards.
    std::uint64_t nSteps = 0;
    // Set only when Run returns early because of a stop request.
    bool bStopped = false;
    // Counts progress queries; zero shows that short work was never polled.
    int nPolls = 0;
    void Run() {
        // The stop flag is checked before each 5 ms step, so a stop takes effect within one step;
        // 2000 steps take about ten seconds.
        for (std::uint64_t i = 0; i < nSteps; ++i) {
            if (bStop) {
                bStopped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++nDone;
        }
    }
    // Reports progress through its out-parameters: steps done so far and the total.
    void Poll(std::uint64_t& rDone, std::uint64_t& rTotal) {
        ++nPolls;
        rDone = nDone;
        rTotal = nSteps;
    }
};
QWidget* Panel(CDialog& dlg) {
    // Null if the panel was never created, hence the null check in
    // shortBackgroundWorkShowsNothing.
    return dlg.GetSafeWidget()->findChild<QWidget*>(QStringLiteral("zvProgressPanel"));
}
} // namespace

// Work done within a third of a second looks as it did before: no bar.
void TestFramework::shortBackgroundWorkShowsNothing() {
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    Pump();
    CSlowWork work;
    // Ten steps of 5 ms, about 50 ms, well below the third of a second.
    work.nSteps = 10;
    dlg.RunInBackground([&] { work.Run(); },
                        [&](std::uint64_t& d, std::uint64_t& t) { work.Poll(d, t); },
                        [&] { work.bStop = true; });
    // The whole count is already done when RunInBackground returns: the call waits for the work.
    QCOMPARE(work.nDone.load(), std::uint64_t(10));
    // No poll happened, so no progress was ever asked for.
    QCOMPARE(work.nPolls, 0);
    QVERIFY(!Panel(dlg) || !Panel(dlg)->isVisible());
    QVERIFY(dlg.GetDlgItem(IDC_THROW)->GetSafeWidget()->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    dlg.DestroyWindow();
}

void TestFramework::longBackgroundWorkShowsProgressAndStops_data() {
    QTest::addColumn<int>("how");
    // The how column selects the stopping action in the inner timer below.
    QTest::newRow("Escape") << 0;
    QTest::newRow("the bar's 取消 button") << 1;
    QTest::newRow("the close box") << 2;
}

void TestFramework::longBackgroundWorkShowsProgressAndStops() {
    QFETCH(int, how);
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    QTRY_VERIFY(dlg.m_nPaints > 0);
    Pump();
    QWidget* pWindow = dlg.GetSafeWidget();
    QWidget* pButton = dlg.GetDlgItem(IDC_THROW)->GetSafeWidget();
    CSlowWork work;
    // 2000 steps of 5 ms each.
    work.nSteps = 2000; // ten seconds unless stopped
    // Flags are filled inside the timer callbacks and checked after RunInBackground returns, since
    // a QVERIFY in a lambda would return only from the lambda.
    bool bDisabled = false, bBusyCursor = false, bPanelShown = false, bMoved = false;
    int nPaintsDuring = -1;
    QString firstText, laterText;
    // The timer fires at 700 ms, while RunInBackground is still running, so the call must keep
    // processing events; parenting it to pWindow removes it if the window goes.
    QTimer::singleShot(700, pWindow, [&] {
        bDisabled = !pButton->isEnabled();
        bBusyCursor = QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        QWidget* pPanel = Panel(dlg);
        bPanelShown = pPanel && pPanel->isVisible();
        // Without a panel there is nothing to read or click; bPanelShown then fails after the call
        // returns.
        if (!bPanelShown)
            return;
        firstText = pPanel->findChild<QProgressBar*>()->text();
        // The window repaints meanwhile, without its work after paints.
        const int nBefore = dlg.m_nPaints;
        pWindow->repaint();
        Pump();
        // Stays 0 if OnPaint is held back while the work runs.
        nPaintsDuring = dlg.m_nPaints - nBefore;
        // pPanel is captured by value because the outer lambda's local is gone when this timer
        // fires 300 ms later.
        QTimer::singleShot(300, pWindow, [&, pPanel] {
            laterText = pPanel->findChild<QProgressBar*>()->text();
            // A changed bar text shows that progress was polled and displayed in the meantime.
            bMoved = laterText != firstText;
            if (how == 0)
                QTest::keyClick(pWindow, Qt::Key_Escape);
            else if (how == 1)
                QTest::mouseClick(pPanel->findChild<QPushButton*>(), Qt::LeftButton);
            else
                pWindow->close();
        });
    });
    const int nPaintsBefore = dlg.m_nPaints;
    dlg.RunInBackground([&] { work.Run(); },
                        [&](std::uint64_t& d, std::uint64_t& t) { work.Poll(d, t); },
                        [&] { work.bStop = true; });
    QVERIFY(bDisabled);
    QVERIFY(bBusyCursor);
    QVERIFY(bPanelShown);
    // QVERIFY2 prints the bar text if it lacks a percent sign.
    QVERIFY2(firstText.contains(QLatin1Char('%')), qPrintable(firstText));
    QVERIFY2(bMoved, qPrintable(firstText + QStringLiteral(" / ") + laterText));
    QCOMPARE(nPaintsDuring, 0);
    QVERIFY(work.bStopped);
    // Fewer steps than planned: the stop arrived before the end.
    QVERIFY(work.nDone < work.nSteps);
    // Everything as it was, the window still there; the paint held back runs now.
    QVERIFY(pWindow->isVisible());
    QVERIFY(pButton->isEnabled());
    // Not null-checked, since bPanelShown already proved the panel exists.
    QVERIFY(!Panel(dlg)->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    // The OnPaint held back during the work runs after the call returns.
    QTRY_VERIFY(dlg.m_nPaints > nPaintsBefore);
    dlg.DestroyWindow();
}

void TestFramework::backgroundWorkFailureReachesTheHandler() {
    CThrowingDlg dlg;
    QVERIFY(dlg.Create());
    Pump();
    bool bCaught = false;
    try {
        dlg.RunInBackground(
            [] { AfxThrowFileException(CFileException::diskFull, ENOSPC, "/data/x"); },
            [](std::uint64_t&, std::uint64_t&) {}, [] {});
    } catch (const CFileException& e) {
        bCaught = e.m_cause == CFileException::diskFull;
    }
    QVERIFY(bCaught);
    // The window is restored even on failure: controls enabled and no busy cursor.
    QVERIFY(dlg.GetDlgItem(IDC_THROW)->GetSafeWidget()->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    dlg.DestroyWindow();
}

ZV_GUI_SUITE(TestFramework);
#include "test_framework.moc"
