// What the user does in the window: options, mask, drops, Browse, OK and the
// whole round of protecting and unprotecting a file.
#include "../unit/LayerHelpers.h"
#include "CEdit.h"
#include "FaultInjection.h"
#include "GuiFixture.h"
#include "Messages.h"
#include "Trailer.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

class TestHandlers : public QObject {
    Q_OBJECT

private slots:
    void initialState();
    void maskToggle();
    void modeHints();
    void spinStaysInItsRange();
    void decryptWithoutAFileAllowsTheWholeRange();
    void encryptAfterLoweringTheMaximum();
    void purposeRadiosDoNotInspect();
    void okAnsweredNoTouchesNothing_data();
    void okAnsweredNoTouchesNothing();
    void encryptAndDecryptRound();
    void dropSelectsTheFirstFile();
    void dropOnThePathFieldIsADropOnTheDialog();
    void dropOfNoLocalFileIsRefused();
    void browseChoosesAFile();
    void browseCancelledChangesNothing();
    void browseTakesANameThatDoesNotExist();
    void fileChangedSinceTheInspectionIsRefused_data();
    void fileChangedSinceTheInspectionIsRefused();
    void interruptedRewriteIsFinishedWhenTheWindowLooks_data();
    void interruptedRewriteIsFinishedWhenTheWindowLooks();
    void longOperationCanBeStopped();
};

namespace {
// A file's content and modification time, compared together so that a rewrite with identical bytes
// is still noticed.
struct CFileState {
    Bytes bytes;
    struct timespec mtime;
};
CFileState StateOf(const std::string& path) {
    // The result of stat is not checked; st starts zeroed, so a missing file gives a zero time.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return CFileState{ReadAll(path), st.st_mtim};
}
bool Same(const CFileState& a, const CFileState& b) {
    // Seconds and nanoseconds are both compared, so even a quick rewrite shows up.
    return a.bytes == b.bytes && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

void Drop(QWidget* pWindow, const QPoint& pos, QMimeData* pData, bool& rbAccepted) {
    // Through the window, as the platform delivers it, so the widget under
    // the point gets the first say.
    QWindow* pHandle = pWindow->windowHandle();
    // Whether the enter event was accepted is what decides whether a drop is taken.
    QDragEnterEvent enter(pos, Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pHandle, &enter);
    rbAccepted = enter.isAccepted();
    // The drop is delivered even after a refused enter; the tests then check that nothing changed.
    QDropEvent drop(QPointF(pos), Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pHandle, &drop);
    // Lets the work queued by the drop finish before the caller checks the window.
    Pump();
}

QComboBox* FilterBox(QFileDialog* pDialog) {
    // Looks up Qt's own file dialog's filter box by its object name; null if there is no such
    // child, which FilterBox's callers check.
    return pDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Types the name into the dialog's name field and presses its accept button.
// (selectFile leaves the field alone while it has the focus.) A dialog that
// does not close is cancelled, so a failing test cannot hang.
void Choose(QFileDialog* pDialog, const std::string& path) {
    if (auto* pName = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        pName->setText(QString::fromStdString(path));
    // Calls the accept slot by name, as pressing the dialog's accept button would.
    QMetaObject::invokeMethod(pDialog, "accept");
    if (pDialog->isVisible())
        QMetaObject::invokeMethod(pDialog, "reject");
}

// Drains the records, so each call sees only the boxes shown since the previous one.
std::vector<CMessageBoxSeam::CRecord> Boxes() {
    return CMessageBoxSeam::TakeShown();
}
} // namespace

void TestHandlers::initialState() {
    CShownDialog d;
    QVERIFY(d.Edit(IDC_FILE_PATH)->text().isEmpty());
    QVERIFY(d.Edit(IDC_PASSWORD)->text().isEmpty());
    QVERIFY(d.Button(IDC_MODE_PARTIAL)->isChecked() && !d.Button(IDC_MODE_FULL)->isChecked());
    QVERIFY(d.Button(IDC_PURPOSE_ENCRYPT)->isChecked() &&
            !d.Button(IDC_PURPOSE_DECRYPT)->isChecked());
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("1"));
    QCOMPARE(d.Focus(), d.Widget(IDC_FILE_PATH));
    int nLower = 0, nUpper = 0;
    d.dlg.m_spin.GetRange(nLower, nUpper);
    QCOMPARE(nLower, 1);
    // Without a file, the spin allows the full range 1 to 255.
    QCOMPARE(nUpper, 255);
    QCOMPARE(d.Button(IDC_MASK_TOGGLE)->text(), Q("暗文"));
    QCOMPARE(d.Edit(IDC_PASSWORD)->echoMode(), QLineEdit::Password);
    QCOMPARE(d.Edit(IDC_PASSWORD)->validator() != nullptr, true);
    // After the first paint's inspection of the empty path.
    QCOMPARE(d.Status(), Q("文件不存在"));
    QVERIFY(!d.Enabled(IDOK));
    QCOMPARE(d.Window()->windowTitle(), Q(ZvText::kTitle));
    QVERIFY(!d.Window()->windowIcon().isNull());
    // No layers and no pending path change before any file is chosen.
    QCOMPARE(d.dlg.m_nLayers, 0);
    QCOMPARE(d.dlg.m_bFileChanged, FALSE);
    QVERIFY(d.Window()->acceptDrops());
}

void TestHandlers::maskToggle() {
    CShownDialog d;
    d.SetPassword(QStringLiteral("hidden"));
    auto* pEdit = static_cast<CEdit*>(d.dlg.GetDlgItem(IDC_PASSWORD));
    // Whatever mask character the platform uses, it must not be 0.
    const int nSystemMask = pEdit->GetPasswordChar();
    QVERIFY(nSystemMask != 0);
    d.Widget(IDC_FILE_PATH)->setFocus();

    d.Click(IDC_MASK_TOGGLE);
    QCOMPARE(d.Button(IDC_MASK_TOGGLE)->text(), Q("明文"));
    QCOMPARE(d.Edit(IDC_PASSWORD)->echoMode(), QLineEdit::Normal);
    // 0 means the password is shown in plain text.
    QCOMPARE(pEdit->GetPasswordChar(), 0);
    // The toggle moves focus to the password field even though focus was on the path field.
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));

    d.Widget(IDC_FILE_PATH)->setFocus();
    d.Click(IDC_MASK_TOGGLE);
    QCOMPARE(d.Button(IDC_MASK_TOGGLE)->text(), Q("暗文"));
    QCOMPARE(d.Edit(IDC_PASSWORD)->echoMode(), QLineEdit::Password);
    // Masking again uses '*', not the character read at the start.
    QCOMPARE(pEdit->GetPasswordChar(), int('*'));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    // The password itself never changed.
    QCOMPARE(Q(d.dlg.m_strPassword), QStringLiteral("hidden"));
}

void TestHandlers::modeHints() {
    CShownDialog d;
    auto hint = [&] { return qobject_cast<QLabel*>(d.Widget(IDC_MODE_HINT))->text(); };
    QVERIFY(hint().startsWith(Q("速度快")));
    d.Click(IDC_MODE_FULL);
    // The hint follows the click at once.
    QCOMPARE(hint(),
             Q("速度与文件的大小成正比，适用于所有文件，如果文件很大，加密或解密时间将会变的很长，"
               "加密或解密2M以上的英文文件，建议使用全部操作"));
    // m_nMode changes only when UpdateData(TRUE) reads the controls.
    QCOMPARE(d.dlg.m_nMode, 0); // follows at the next transfer
    d.dlg.UpdateData(TRUE);
    QCOMPARE(d.dlg.m_nMode, 1);
    d.Click(IDC_MODE_PARTIAL);
    QCOMPARE(
        hint(),
        Q("速度快，适用于除纯英文类文件外的其他文件，如果加密或解密非纯英文类文件，建议使用此方"
          "法，加密或解密纯英文类文件，建议选择全部操作"));
}

void TestHandlers::spinStaysInItsRange() {
    CShownDialog d;
    QLineEdit* pMax = d.Edit(IDC_MAX_LAYERS);
    // The field is read-only; the spin's arrow keys are the only way to change it.
    QVERIFY(pMax->isReadOnly());
    QTest::keyClick(pMax, Qt::Key_Down);
    // Down at the lower bound 1 leaves the value at 1.
    QCOMPARE(pMax->text(), QStringLiteral("1"));
    QTest::keyClick(pMax, Qt::Key_Up);
    QTest::keyClick(pMax, Qt::Key_Up);
    QCOMPARE(pMax->text(), QStringLiteral("3"));
    QTest::keyClicks(pMax, QStringLiteral("9"));
    // Typed digits are ignored.
    QCOMPARE(pMax->text(), QStringLiteral("3"));
    d.dlg.m_spin.SetRange(1, 4);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(pMax, Qt::Key_Up);
    // After narrowing the range to 1..4, five presses of Up stop at 4.
    QCOMPARE(pMax->text(), QStringLiteral("4"));
    d.dlg.UpdateData(TRUE);
    QCOMPARE(d.dlg.m_nMaxLayers, 4);
}

void TestHandlers::decryptWithoutAFileAllowsTheWholeRange() {
    CShownDialog d;
    d.Click(IDC_PURPOSE_DECRYPT);
    QCOMPARE(d.dlg.m_nPurpose, 1);
    int nLower = 0, nUpper = 0;
    d.dlg.m_spin.GetRange(nLower, nUpper);
    QCOMPARE(nLower, 1);
    // Decrypt with no file keeps the full range 1 to 255.
    QCOMPARE(nUpper, 255);
}

void TestHandlers::encryptAfterLoweringTheMaximum() {
    CShownDialog d;
    // As the checks below show, the file carries 3 layers with a maximum of 5.
    WriteAll(d.folder.File("three"), ProtectedBytes(RandomBytes(80, 1), 3, 5, 0x71));
    d.SetPath(d.folder.File("three"));
    QCOMPARE(d.Status(), Q("文件加密3层"));
    QCOMPARE(d.dlg.m_nMaxLayers, 5);

    // Decrypt lets the maximum go down to the count the removal leaves...
    d.Click(IDC_PURPOSE_DECRYPT);
    // Removing one of 3 layers leaves 2, which becomes the lowest maximum allowed.
    QCOMPARE(d.SpinLower(), 2);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Down);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("2"));
    // ...and encrypt raises it again so that one more layer fits.
    d.Click(IDC_PURPOSE_ENCRYPT);
    QCOMPARE(d.dlg.m_nPurpose, 0);
    // Encrypt raises the maximum from 2 to 3 + 1 = 4, the lowest value with room for one more
    // layer.
    QCOMPARE(d.dlg.m_nMaxLayers, 4);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("4"));
    QCOMPARE(d.SpinLower(), 4);
}

void TestHandlers::purposeRadiosDoNotInspect() {
    CShownDialog d;
    WriteAll(d.folder.File("two"), ProtectedBytes(RandomBytes(80, 2), 2, 5, 0x72));
    d.SetPath(d.folder.File("two"));
    d.SetPassword(QStringLiteral("pw"));
    QVERIFY(d.Enabled(IDOK));
    // The file on disk changes without the window being told.
    WriteAll(d.folder.File("two"), RandomBytes(80, 3)); // no longer protected
    d.Click(IDC_PURPOSE_DECRYPT);
    d.Click(IDC_PURPOSE_ENCRYPT);
    // The status still shows the earlier inspection: switching purpose does not read the file
    // again.
    QCOMPARE(d.Status(), Q("文件加密2层"));
    QCOMPARE(d.dlg.m_nLayers, 2);
    QVERIFY(d.Enabled(IDOK));
}

void TestHandlers::okAnsweredNoTouchesNothing_data() {
    QTest::addColumn<bool>("protectedFile");
    QTest::addColumn<QString>("question");
    QTest::newRow("encrypt") << false << Q("你确定要对此文件加密？");
    QTest::newRow("decrypt") << true << Q("你确定要对此文件解密？");
}

void TestHandlers::okAnsweredNoTouchesNothing() {
    QFETCH(bool, protectedFile);
    QFETCH(QString, question);
    CShownDialog d;
    const std::string path = d.folder.File("f");
    WriteAll(path,
             protectedFile ? ProtectedBytes(RandomBytes(90, 4), 1, 1, 0x10) : RandomBytes(90, 4));
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    const CFileState before = StateOf(path);
    const QStringList filesBefore = QDir(QString::fromStdString(d.folder.Path())).entryList();

    // Enter in the password field is the default button, OK.
    QTest::keyClick(d.Edit(IDC_PASSWORD), Qt::Key_Return);
    Pump();
    CMessageBoxSeam::PushAnswer(IDNO);
    d.Click(IDOK);
    const auto shown = Boxes();
    // One question from Enter and one from the click, both answered No.
    QCOMPARE(shown.size(), size_t(2));
    for (const auto& box : shown) {
        QCOMPARE(Q(box.strText), question);
        QCOMPARE(Q(box.strCaption), Q("确定"));
        QCOMPARE(box.nType, UINT(MB_YESNO | MB_ICONQUESTION));
    }
    // Neither content nor time changed, and no file appeared or vanished in the folder.
    QVERIFY(Same(StateOf(path), before));
    QCOMPARE(QDir(QString::fromStdString(d.folder.Path())).entryList(), filesBefore);
    QVERIFY(d.Window()->isVisible());
}

void TestHandlers::encryptAndDecryptRound() {
    CShownDialog d;
    const std::string path = d.folder.File("report.doc");
    const Bytes original = RandomBytes(5000, 5);
    WriteAll(path, original);
    d.SetPath(path);
    QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Up);
    // Two presses of Up from 1 give a maximum of 3.
    QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Up); // room for 3 layers
    // Queues the answer to OK's question, presses OK and returns what was shown.
    auto ok = [&](int nAnswer) {
        CMessageBoxSeam::PushAnswer(nAnswer);
        d.Click(IDOK);
        return Boxes();
    };
    auto expectResult = [](const std::vector<CMessageBoxSeam::CRecord>& shown, const char* text,
                           const char* caption, UINT nType) {
        // The result is the second record, after the question.
        return shown.size() == 2 && Q(shown[1].strText) == Q(text) &&
               Q(shown[1].strCaption) == Q(caption) && shown[1].nType == nType;
    };

    // First layer: a Chinese password, partial mode.
    d.SetPassword(Q("密码一"));
    QVERIFY(expectResult(ok(IDYES), "加密成功！", "结果", MB_OK | MB_ICONWARNING));
    QCOMPARE(d.Status(), Q("文件加密1层"));
    // Encrypting leaves the maximum at 3.
    QCOMPARE(d.dlg.m_nMaxLayers, 3);
    QCOMPARE(d.dlg.m_bFileChanged, TRUE);
    const Bytes once = ReadAll(path);
    QVERIFY(once != original);
    // Reading the trailer directly confirms the count independently of the window's status.
    QCOMPARE(CTrailer::Inspect(CString(path)).nLayers, 1);

    // Second layer: another password, full mode.
    d.Click(IDC_MODE_FULL);
    d.SetPassword(QStringLiteral("second"));
    QVERIFY(expectResult(ok(IDYES), "加密成功！", "结果", MB_OK | MB_ICONWARNING));
    QCOMPARE(d.Status(), Q("文件加密2层"));

    // A password already in use is refused, the file untouched.
    const Bytes twice = ReadAll(path);
    // A password already used for a layer is refused with the caption 取消 and the file bytes
    // unchanged.
    QVERIFY(expectResult(ok(IDYES), ZvText::kPasswordInUse, "取消", MB_OK | MB_ICONWARNING));
    QCOMPARE(ReadAll(path), twice);
    QCOMPARE(d.Status(), Q("文件加密2层"));

    // Removing: a wrong password, then the first layer first.
    d.Click(IDC_PURPOSE_DECRYPT);
    d.SetPassword(QStringLiteral("wrong"));
    // The wrong password fails with an error icon and the file unchanged.
    QVERIFY(expectResult(ok(IDYES), ZvText::kNoMatch, "结果", MB_OK | MB_ICONERROR));
    QCOMPARE(ReadAll(path), twice);
    d.Click(IDC_MODE_PARTIAL);
    // The layer added first with 密码一 in partial mode is removed first, again in partial mode.
    d.SetPassword(Q("密码一"));
    QVERIFY(expectResult(ok(IDYES), "解密成功！", "结果", MB_OK | MB_ICONWARNING));
    QCOMPARE(d.Status(), Q("文件加密1层"));
    d.Click(IDC_MODE_FULL);
    d.SetPassword(QStringLiteral("second"));
    QVERIFY(expectResult(ok(IDYES), "解密成功！", "结果", MB_OK | MB_ICONWARNING));
    QCOMPARE(d.Status(), Q("文件未加密"));
    // Removing both layers gives back the original bytes.
    QCOMPARE(ReadAll(path), original);
    QVERIFY(d.Window()->isVisible());
}

void TestHandlers::dropSelectsTheFirstFile() {
    CShownDialog d;
    WriteAll(d.folder.File("first one.txt"), RandomBytes(70, 6));
    WriteAll(d.folder.File("second.txt"), ProtectedBytes(RandomBytes(70, 7), 1, 4, 0x22));
    d.Widget(IDC_FILE_PATH)->setFocus();
    // The drop events do not take ownership of pData; it is deleted after Drop.
    auto* pData = new QMimeData;
    pData->setUrls({QUrl::fromLocalFile(QString::fromStdString(d.folder.File("first one.txt"))),
                    QUrl::fromLocalFile(QString::fromStdString(d.folder.File("second.txt")))});
    bool bAccepted = false;
    // A point near the bottom-left of the window, away from the path field.
    Drop(d.Window(), QPoint(20, d.Window()->height() - 10), pData, bAccepted);
    delete pData;
    QVERIFY(bAccepted);
    const QString first = QString::fromStdString(d.folder.File("first one.txt"));
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), first);
    QCOMPARE(d.Window()->windowTitle(), first);
    // A successful drop moves focus to the password field and marks the path changed.
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    QCOMPARE(d.dlg.m_bFileChanged, TRUE);
    QCOMPARE(d.Status(), Q("文件未加密"));
}

void TestHandlers::dropOnThePathFieldIsADropOnTheDialog() {
    CShownDialog d;
    WriteAll(d.folder.File("p"), ProtectedBytes(RandomBytes(70, 8), 2, 6, 0x23));
    d.SetPath(d.folder.File("elsewhere"));
    auto* pData = new QMimeData;
    // What a file manager puts on the clipboard of a drag: a URI list and text.
    pData->setData(QStringLiteral("text/uri-list"),
                   QUrl::fromLocalFile(QString::fromStdString(d.folder.File("p"))).toEncoded() +
                       "\r\n");
    // Text alongside the URI list: a plain line edit would insert it; here the field must get just
    // the path.
    pData->setText(QStringLiteral("file://") + QString::fromStdString(d.folder.File("p")));
    const QPoint onEdit = d.Widget(IDC_FILE_PATH)->geometry().center();
    bool bAccepted = false;
    Drop(d.Window(), onEdit, pData, bAccepted);
    delete pData;
    QVERIFY(bAccepted);
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), QString::fromStdString(d.folder.File("p")));
    QCOMPARE(d.Status(), Q("文件加密2层"));
    // The trailer's maximum of 6 is taken over by the window.
    QCOMPARE(d.dlg.m_nMaxLayers, 6);
}

void TestHandlers::dropOfNoLocalFileIsRefused() {
    CShownDialog d;
    auto* pData = new QMimeData;
    pData->setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    pData->setText(QStringLiteral("just words"));
    // Starts true so that a false afterwards proves Drop set it.
    bool bAccepted = true;
    Drop(d.Window(), QPoint(20, d.Window()->height() - 10), pData, bAccepted);
    delete pData;
    QVERIFY(!bAccepted);
    QVERIFY(d.Edit(IDC_FILE_PATH)->text().isEmpty());
    QCOMPARE(d.dlg.m_bFileChanged, FALSE);
}

void TestHandlers::browseChoosesAFile() {
    CShownDialog d;
    const std::string path = d.folder.File("README");
    WriteAll(path, ProtectedBytes(RandomBytes(70, 9), 1, 3, 0x24));
    // A subfolder gives the file dialog an entry whose kind column can be checked.
    QVERIFY(QDir().mkdir(QString::fromStdString(d.folder.File("sub"))));
    QString title, filter, folderKind, size;
    QStringList filters;
    WhenShown(ActiveModal, [&](QWidget* pWidget) {
        auto* pDialog = qobject_cast<QFileDialog*>(pWidget);
        // Any other modal widget is closed so the test cannot hang on it.
        if (!pDialog) {
            pWidget->close();
            return;
        }
        title = pDialog->windowTitle();
        filters = pDialog->nameFilters();
        filter = FilterBox(pDialog) ? FilterBox(pDialog)->currentText() : QString();
        // The kind and size columns, in the program's language.
        if (auto* pModel = pDialog->findChild<QFileSystemModel*>()) {
            const QModelIndex folder = pModel->index(QString::fromStdString(d.folder.File("sub")));
            // Column 1 of the file system model holds the size text.
            const QModelIndex file = pModel->index(QString::fromStdString(path), 1);
            (void)QTest::qWaitFor([&] { return !pModel->type(folder).isEmpty(); }, 2000);
            folderKind = pModel->type(folder);
            size = pModel->data(file).toString();
        }
        Choose(pDialog, path);
    });
    d.Click(IDC_BROWSE);
    QCOMPARE(title, Q("打开"));
    QCOMPARE(folderKind, Q("文件夹"));
    // 70 data bytes with one layer come to 119 bytes on disk.
    QCOMPARE(size, Q("119 字节"));
    // "*.*" means every file, names without a dot included.
    QCOMPARE(filters, QStringList{Q("所有文件(*.*) (*)")});
    QCOMPARE(filter, Q("所有文件(*.*)"));
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), QString::fromStdString(path));
    QCOMPARE(d.Window()->windowTitle(), QString::fromStdString(path));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    QCOMPARE(d.Status(), Q("文件加密1层"));
    QCOMPARE(d.dlg.m_nMaxLayers, 3);
}

void TestHandlers::browseCancelledChangesNothing() {
    CShownDialog d;
    WriteAll(d.folder.File("kept"), RandomBytes(70, 10));
    d.SetPath(d.folder.File("kept"));
    // Cleared after SetPath, so still FALSE below shows that the cancelled Browse changed nothing.
    d.dlg.m_bFileChanged = FALSE;
    WhenShown(ActiveModal, [](QWidget* pWidget) { pWidget->close(); });
    d.Click(IDC_BROWSE);
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), QString::fromStdString(d.folder.File("kept")));
    QCOMPARE(d.Window()->windowTitle(), QString::fromStdString(d.folder.File("kept")));
    QCOMPARE(d.Status(), Q("文件未加密"));
    QCOMPARE(d.dlg.m_bFileChanged, FALSE);
}

void TestHandlers::browseTakesANameThatDoesNotExist() {
    CShownDialog d;
    const std::string path = d.folder.File("new.txt");
    WhenShown(ActiveModal, [&](QWidget* pWidget) {
        if (auto* pDialog = qobject_cast<QFileDialog*>(pWidget))
            Choose(pDialog, path);
    });
    d.Click(IDC_BROWSE);
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), QString::fromStdString(path));
    QCOMPARE(d.Status(), Q("文件不存在"));
    // For a missing file the title falls back to the program's own title.
    QCOMPARE(d.Window()->windowTitle(), Q(ZvText::kTitle));
    QVERIFY(!d.Enabled(IDOK));
}

void TestHandlers::fileChangedSinceTheInspectionIsRefused_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("grew") << 0;
    QTest::newRow("same size, other bytes, later time") << 1;
    // The change column selects one of the three modifications below.
    QTest::newRow("replaced by another file of the same size and time") << 2;
}

void TestHandlers::fileChangedSinceTheInspectionIsRefused() {
    QFETCH(int, change);
    CShownDialog d;
    const std::string path = d.folder.File("notes.txt");
    WriteAll(path, RandomBytes(3000, 40));
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    QCOMPARE(d.Status(), Q("文件未加密"));

    // Another program changes the file after the window looked at it.
    struct stat st {};
    QVERIFY(::stat(path.c_str(), &st) == 0);
    if (change == 0) {
        Bytes grown = ReadAll(path);
        // Ten 'x' bytes are appended.
        grown.resize(grown.size() + 10, 'x');
        WriteAll(path, grown);
    } else if (change == 1) {
        WriteAll(path, RandomBytes(3000, 41));
        // utimensat takes the access time first and the modification time second; only the latter
        // moves, by 5 seconds.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += 5;
        QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
    } else {
        const std::string other = d.folder.File("other.txt");
        WriteAll(other, RandomBytes(3000, 42));
        // The replacement gets the original's exact times and size, so only its content and
        // identity differ.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, other.c_str(), times, 0) == 0);
        QVERIFY(::rename(other.c_str(), path.c_str()) == 0);
    }
    const Bytes changed = ReadAll(path);

    CMessageBoxSeam::PushAnswer(IDYES);
    d.Click(IDOK);
    const auto shown = Boxes();
    QCOMPARE(shown.size(), size_t(2));
    QCOMPARE(Q(shown[1].strText), Q(ZvText::kFileChanged));
    QCOMPARE(ReadAll(path), changed);
    // Refused without leaving any temporary file behind.
    QCOMPARE(d.folder.List(), std::vector<std::string>{"notes.txt"});

    // The window has looked again: the next OK works on the file as it is.
    CMessageBoxSeam::PushAnswer(IDYES);
    d.Click(IDOK);
    const auto again = Boxes();
    QCOMPARE(again.size(), size_t(2));
    QCOMPARE(Q(again[1].strText), Q("加密成功！"));
    // The refusal made the window inspect again, so this OK encrypts the changed file.
    QCOMPARE(d.Status(), Q("文件加密1层"));
}

void TestHandlers::interruptedRewriteIsFinishedWhenTheWindowLooks_data() {
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("untouched since: finished") << false;
    QTest::newRow("changed since: left alone, said once") << true;
}

void TestHandlers::interruptedRewriteIsFinishedWhenTheWindowLooks() {
    QFETCH(bool, changedSince);
    CShownDialog d;
    // Two names of one file: rewritten in place, through a redo record.
    const std::string a = d.folder.File("a.bin"), b = d.folder.File("b.bin");
    const Bytes original = RandomBytes(6000, 43);
    WriteAll(a, original);
    // A hard link: b names the same file as a.
    QVERIFY(::link(a.c_str(), b.c_str()) == 0);

    // How many writes a run makes, from a twin; the window's run fails at its last.
    const std::string twin = d.folder.File("twin.bin"), twin2 = d.folder.File("twin2.bin");
    WriteAll(twin, original);
    QVERIFY(::link(twin.c_str(), twin2.c_str()) == 0);
    CLayerEngine engine;
    AfxClearFaults();
    QCOMPARE(RunLayer(engine, twin, "pw", true).eResult, ELayerResult::Done);
    // Counts the writes of a full run on an identical twin, so the injected fault below hits the
    // window's last write.
    const int nWrites = AfxFaultCallCount(EFault::Write);
    ::unlink(twin.c_str());
    ::unlink(twin2.c_str());

    d.SetPath(a);
    d.SetPassword(QStringLiteral("pw"));
    AfxClearFaults();
    // AfxClearFaults just before makes the count start from this run.
    AfxInjectFault(EFault::Write, nWrites, EIO);
    CMessageBoxSeam::PushAnswer(IDYES);
    d.Click(IDOK);
    AfxClearFaults();
    const auto failed = Boxes();
    QCOMPARE(failed.size(), size_t(2)); // the question, then the file error
    QCOMPARE(failed[1].nType, UINT(MB_OK | MB_ICONSTOP));
    // The failed run leaves a third entry beside a and b.
    QVERIFY(d.folder.List().size() == 3); // a, b and the record

    if (changedSince) {
        Bytes bytes = ReadAll(a);
        // XOR with 0x5A changes byte 10, so the content differs from what the interrupted run
        // left.
        bytes[10] ^= 0x5A;
        WriteAll(a, bytes);
    }
    const Bytes before = ReadAll(a);
    // Opening the file through its other name makes the window inspect it and deal with the
    // leftover record.
    d.SetPath(b);
    const auto said = Boxes();
    QCOMPARE(said.size(), size_t(1));
    if (!changedSince) {
        QCOMPARE(Q(said[0].strText), Q(ZvText::kRedoFinished));
        QCOMPARE(said[0].nType, UINT(MB_OK | MB_ICONINFORMATION));
        QCOMPARE(d.Status(), Q("文件加密1层"));
        QCOMPARE(d.folder.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
        // Both names still refer to one file.
        QCOMPARE(ReadAll(a), ReadAll(b));
        // It is the operation's result: removing the layer gives the original.
        d.Click(IDC_PURPOSE_DECRYPT);
        CMessageBoxSeam::PushAnswer(IDYES);
        d.Click(IDOK);
        QCOMPARE(Q(Boxes().back().strText), Q("解密成功！"));
        QCOMPARE(ReadAll(b), original);
    } else {
        QVERIFY(Q(said[0].strText).contains(Q("已被改变")));
        QCOMPARE(said[0].nType, UINT(MB_OK | MB_ICONEXCLAMATION));
        QCOMPARE(ReadAll(a), before);
        // Because the file changed, the record stays and the file is not touched.
        QCOMPARE(d.folder.List().size(), size_t(3)); // the record is kept
        // Looking again does not say it again.
        d.SetPassword(QStringLiteral("pw2"));
        // A new inspection after a repaint does not show the message again.
        d.Repaint();
        QVERIFY(Boxes().empty());
        QCOMPARE(ReadAll(a), before);
    }
}

// A long operation runs while the window stays alive; Escape stops it and
// leaves the file as it was; the window then works as before.
void TestHandlers::longOperationCanBeStopped() {
    CShownDialog d;
    const std::string path = d.folder.File("large.bin");
    // 6u << 20 is 6 MiB, 6291456 bytes.
    const Bytes original = RandomBytes(6u << 20, 44);
    WriteAll(path, original);
    // An unusual mode, so a cancelled run that recreated the file would show up in the mode check.
    QVERIFY(::chmod(path.c_str(), 0604) == 0);
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    d.Click(IDC_MODE_FULL);
    const CFileState before = StateOf(path);
    struct stat st {};
    QVERIFY(::stat(path.c_str(), &st) == 0);
    const mode_t mode = st.st_mode;

    AfxSetSlowPieces(150); // about a second for the six pieces
    QString shownText;
    bool bControlsOff = false;
    // At 600 ms, while the operation runs, the callback records the progress text and the control
    // state, then presses Escape.
    QTimer::singleShot(600, d.Window(), [&] {
        QWidget* pPanel = d.Window()->findChild<QWidget*>(QStringLiteral("zvProgressPanel"));
        if (pPanel && pPanel->isVisible())
            shownText = pPanel->findChild<QProgressBar*>()->text();
        bControlsOff = !d.Enabled(IDC_PASSWORD) && !d.Enabled(IDOK) && !d.Enabled(IDC_BROWSE);
        QTest::keyClick(d.Window(), Qt::Key_Escape);
    });
    CMessageBoxSeam::PushAnswer(IDYES);
    d.Click(IDOK);
    // Reset so the next operation runs at normal speed.
    AfxSetSlowPieces(0);
    const auto shown = Boxes();
    QVERIFY2(shownText.contains(QLatin1Char('%')), qPrintable(shownText));
    QVERIFY(bControlsOff);
    QCOMPARE(shown.size(), size_t(2));
    QCOMPARE(Q(shown[1].strText), Q(ZvText::kCancelled));
    // Content, time and mode are as before, and only the original file remains in the folder.
    QVERIFY(Same(StateOf(path), before));
    QVERIFY(::stat(path.c_str(), &st) == 0);
    QCOMPARE(st.st_mode, mode);
    QCOMPARE(d.folder.List(), std::vector<std::string>{"large.bin"});
    QVERIFY(d.Window()->isVisible());
    // The controls turned off during the run are enabled again.
    QVERIFY(d.Enabled(IDOK) && d.Enabled(IDC_PASSWORD) && d.Enabled(IDC_BROWSE));
    QCOMPARE(d.Status(), Q("文件未加密"));

    // The next operation runs to its end.
    CMessageBoxSeam::PushAnswer(IDYES);
    d.Click(IDOK);
    QCOMPARE(Q(Boxes().back().strText), Q("加密成功！"));
    QCOMPARE(d.Status(), Q("文件加密1层"));
}

ZV_GUI_SUITE(TestHandlers);
#include "test_handlers.moc"
