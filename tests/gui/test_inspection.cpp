// The inspection of the selected file: every outcome of its state table.
#include "GuiFixture.h"
#include "FaultInjection.h"
#include "Messages.h"

#include <QDir>
#include <QExposeEvent>
#include <QTest>
#include <QWindow>

// Each private slot is a test case that QTest runs on its own; outcomes takes one row at a time
// from outcomes_data, and each case builds its own CShownDialog and temporary folder.
class TestInspection : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void okNeedsAPassword();
    void headerBytes();
    void maximumFromTheFileOnlyWhileTheFileChanged();
    void maximumOutsideTheRangeNeverReachesTheField();
    void folderIsNoFileAndAFailedOpenIsReported();
    void onlyARealPaintInspects();
};

namespace {
// Selects which path MakeFixture returns. The protected kinds are built by ProtectedBytes from a
// payload, a layer count, a maximum and a key byte.
enum EFixture {
    None,
    Empty,
    Self,
    Plain48WithHeader,
    Plain,
    Protected49,
    AtMaximum,
    OneOfOne,
    MoreThanItHolds,
    Full255,
    Full255AtMaximum
};
// What outcomes expects as the window caption: the program title, the selected path, or the
// caption the test set just before the inspection.
enum ECaption { Title, Path, Unchanged };

// Returns the path to select. None gives a path in the folder that is never written, Empty gives
// an empty string and Self gives the running module. Every other kind writes file.bin and returns
// that path.
std::string MakeFixture(CTempFolder& folder, int fixture) {
    const std::string path = folder.File("file.bin");
    switch (fixture) {
    case None:
        return folder.File("none.txt");
    case Empty:
        return std::string();
    case Self:
        return ModulePath();
    case Plain48WithHeader:
        // 32 payload bytes plus a 16-byte header block whose count is 0. The row for this kind
        // expects the same outcome as a plain file, with the user's maximum of 4 kept rather than
        // the 9 in the block.
        WriteAll(path, ProtectedBytes(RandomBytes(32, 1), 0, 9, 0x21));
        break;
    case Plain:
        WriteAll(path, RandomBytes(1000, 2));
        break;
    case Protected49:
        WriteAll(path, ProtectedBytes({}, 1, 5, 0x37));
        break;
    case AtMaximum:
        WriteAll(path, ProtectedBytes(RandomBytes(100, 3), 3, 3, 0x90));
        break;
    case OneOfOne:
        WriteAll(path, ProtectedBytes(RandomBytes(10, 4), 1, 1, 0x05));
        break;
    case MoreThanItHolds: {
        // Starts from the same bytes as Protected49, then rewrites the count. The header block is
        // the last 16 bytes and stores the count XOR the key, so 7 ^ 0x37 reads back as 7 layers
        // under a maximum of 5.
        Bytes b = ProtectedBytes({}, 1, 5, 0x37);
        b[b.size() - 16] = 7 ^ 0x37; // the count byte of the header block
        WriteAll(path, b);
        break;
    }
    case Full255: {
        // A header block claiming 255 layers with another maximum.
        Bytes b = ProtectedBytes(RandomBytes(40, 5), 1, 200, 0x44);
        // The count is rewritten to 255 (stored XOR 0x44), while the maximum stays at the 200
        // given to ProtectedBytes.
        b[b.size() - 16] = 255 ^ 0x44;
        WriteAll(path, b);
        break;
    }
    case Full255AtMaximum: {
        // Same as Full255, except the maximum written by ProtectedBytes is also 255.
        Bytes b = ProtectedBytes(RandomBytes(40, 6), 1, 255, 0x44);
        b[b.size() - 16] = 255 ^ 0x44;
        WriteAll(path, b);
        break;
    }
    }
    return path;
}
} // namespace

// One row per outcome. The columns are what the dialog must show after the path changes. In every
// row the spin's lower bound is max(1, layers - 1): 3 gives 2, 7 gives 6, and 0 or 1 give 1.
// Purpose is forced to 1 exactly where encrypt is disabled and to 0 where decrypt is; otherwise it
// stays.
void TestInspection::outcomes_data() {
    QTest::addColumn<int>("fixture");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<int>("purpose"); // -1: unchanged (stays what the test set)
    QTest::addColumn<int>("caption");
    QTest::addColumn<bool>("focusPassword");
    QTest::addColumn<int>("layers");
    QTest::addColumn<int>("maxLayers");
    QTest::addColumn<int>("spinLower");

    // The test selects decrypt first, so "unchanged" shows as 1. Maximum 4 is the user's.
    QTest::newRow("no such file") << int(None) << Q("文件不存在") << false << true << true << -1
                                  << int(Title) << false << 0 << 4 << 1;
    // Only the empty string differs from the row above; both show the missing-file status with the
    // program title as caption.
    QTest::newRow("empty path") << int(Empty) << Q("文件不存在") << false << true << true << -1
                                << int(Title) << false << 0 << 4 << 1;
    // Selecting the program itself is the only outcome that leaves the caption as it was.
    QTest::newRow("the program itself") << int(Self) << Q("不能选择自己") << false << true << true
                                        << -1 << int(Unchanged) << false << 0 << 4 << 1;
    QTest::newRow("48 bytes ending in a header block")
        << int(Plain48WithHeader) << Q("文件未加密") << true << true << false << 0 << int(Path)
        << true << 0 << 4 << 1;
    QTest::newRow("not protected") << int(Plain) << Q("文件未加密") << true << true << false << 0
                                   << int(Path) << true << 0 << 4 << 1;
    QTest::newRow("49 bytes, one layer") << int(Protected49) << Q("文件加密1层") << true << true
                                         << true << -1 << int(Path) << true << 1 << 5 << 1;
    QTest::newRow("count equals maximum") << int(AtMaximum) << Q("文件加密3层") << true << false
                                          << true << 1 << int(Path) << true << 3 << 3 << 2;
    QTest::newRow("one layer of one") << int(OneOfOne) << Q("文件加密1层") << true << false << true
                                      << 1 << int(Path) << true << 1 << 1 << 1;
    QTest::newRow("more layers than the file holds")
        << int(MoreThanItHolds) << Q("文件加密7层") << true << true << true << -1 << int(Path)
        << true << 7 << 5 << 6;
    QTest::newRow("255 layers under another maximum")
        << int(Full255) << Q("文件加密255层") << true << false << true << 1 << int(Path) << true
        << 255 << 200 << 254;
    QTest::newRow("255 layers at the maximum")
        << int(Full255AtMaximum) << Q("文件加密255层") << true << false << true << 1 << int(Path)
        << true << 255 << 255 << 254;
}

void TestInspection::outcomes() {
    QFETCH(int, fixture);
    QFETCH(QString, status);
    QFETCH(bool, ok);
    QFETCH(bool, encrypt);
    QFETCH(bool, decrypt);
    QFETCH(int, purpose);
    QFETCH(int, caption);
    QFETCH(bool, focusPassword);
    QFETCH(int, layers);
    QFETCH(int, maxLayers);
    QFETCH(int, spinLower);

    // The steps before the final SetPath build a known previous state. The first path is never
    // written, decrypt is chosen, the spin is set to 4, focus is on the path edit and the caption
    // is "before". That makes each kept or changed value visible in the checks.
    CShownDialog d;
    const std::string path = MakeFixture(d.folder, fixture);
    d.SetPassword(QStringLiteral("pw"));
    d.SetPath(d.folder.File("first"));
    d.Click(IDC_PURPOSE_DECRYPT);
    d.dlg.m_spin.SetPos(4);
    d.Edit(IDC_FILE_PATH)->setFocus();
    d.dlg.SetWindowText("before");
    // The state the previous inspection left, which some outcomes keep.
    d.dlg.m_nLayers = 9;

    d.SetPath(path);
    QCOMPARE(d.Status(), status);
    QCOMPARE(d.Enabled(IDOK), ok);
    QCOMPARE(d.Enabled(IDC_PURPOSE_ENCRYPT), encrypt);
    QCOMPARE(d.Enabled(IDC_PURPOSE_DECRYPT), decrypt);
    // A row with -1 means the purpose stays the 1 set by the decrypt click above.
    QCOMPARE(d.dlg.m_nPurpose, purpose < 0 ? 1 : purpose);
    // The decrypt radio button must mirror m_nPurpose; a mismatch would show that only the member
    // or only the button changed.
    QCOMPARE(d.Button(IDC_PURPOSE_DECRYPT)->isChecked(), d.dlg.m_nPurpose == 1);
    QCOMPARE(d.dlg.m_nLayers, layers);
    QCOMPARE(d.dlg.m_nMaxLayers, maxLayers);
    QCOMPARE(d.SpinLower(), spinLower);
    const QString expectedCaption = caption == Title       ? Q(ZvText::kTitle)
                                    : caption == Unchanged ? QStringLiteral("before")
                                                           : QString::fromStdString(path);
    QCOMPARE(d.Window()->windowTitle(), expectedCaption);
    QCOMPARE(d.Focus(), focusPassword ? d.Widget(IDC_PASSWORD) : d.Widget(IDC_FILE_PATH));
    // No outcome in the table, not even a missing file, shows a message box.
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestInspection::okNeedsAPassword() {
    CShownDialog d;
    // A 300-byte random file, which reads as not protected, so only the password decides whether
    // OK is enabled.
    WriteAll(d.folder.File("a.txt"), RandomBytes(300, 7));
    d.SetPath(d.folder.File("a.txt"));
    QCOMPARE(d.Status(), Q("文件未加密"));
    QVERIFY(!d.Enabled(IDOK));
    d.SetPassword(QStringLiteral("x"));
    QVERIFY(d.Enabled(IDOK));
    // Clearing the password again disables OK, so the check runs on every edit and not just once.
    d.SetPassword(QString());
    QVERIFY(!d.Enabled(IDOK));
}

void TestInspection::headerBytes() {
    // Bytes 2 to 15 of the header block make it one; byte 0 is the count and
    // byte 1 the maximum.
    const unsigned char k = 0x5A;
    // A valid block with count 2 and maximum 6. Each pass of the loop damages one of its 16 bytes
    // in a fresh dialog.
    const Bytes valid = ProtectedBytes(RandomBytes(20, 8), 2, 6, k);
    for (int i = 0; i < 16; ++i) {
        CShownDialog d;
        Bytes b = valid;
        // Flips the lowest bit of byte i, counted from the start of the last 16 bytes. At i == 0
        // the count goes from 2 to 3, at i == 1 the maximum goes from 6 to 7, and any other byte
        // stops the block being recognised.
        b[b.size() - 16 + i] ^= 0x01;
        WriteAll(d.folder.File("f"), b);
        d.SetPath(d.folder.File("f"));
        // QTest::toString returns a buffer allocated with new[], which is why it is freed with
        // delete[] below.
        const char* pszWhy = QTest::toString(i);
        if (i == 0) {
            QVERIFY2(d.Status() == Q("文件加密3层"), pszWhy);
            QVERIFY2(d.dlg.m_nMaxLayers == 6, pszWhy);
        } else if (i == 1) {
            QVERIFY2(d.Status() == Q("文件加密2层"), pszWhy);
            QVERIFY2(d.dlg.m_nMaxLayers == 7, pszWhy);
        } else {
            QVERIFY2(d.Status() == Q("文件未加密"), pszWhy);
        }
        delete[] pszWhy;
    }
}

void TestInspection::maximumFromTheFileOnlyWhileTheFileChanged() {
    CShownDialog d;
    // Two layers with a file maximum of 9, which the selection must copy into m_nMaxLayers.
    WriteAll(d.folder.File("p"), ProtectedBytes(RandomBytes(64, 9), 2, 9, 0x33));
    d.SetPath(d.folder.File("p"));
    QCOMPARE(d.dlg.m_nMaxLayers, 9);

    // The user's maximum survives an edit of the password and the repaints after it.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Up);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("12"));
    d.SetPassword(QStringLiteral("pw"));
    QCOMPARE(d.dlg.m_nMaxLayers, 12);
    d.Repaint();
    QCOMPARE(d.dlg.m_nMaxLayers, 12);

    // An edit of the path takes it from the file again, and so does every
    // repaint until the password is next edited.
    d.SetPath(d.folder.File("other"));
    d.SetPath(d.folder.File("p"));
    QCOMPARE(d.dlg.m_nMaxLayers, 9);
    // The Up press raises the maximum to 10, but the repaint inspects p again and resets it to 9,
    // because the password has not been edited since the path changed.
    QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Up);
    d.Repaint();
    QCOMPARE(d.dlg.m_nMaxLayers, 9);
}

void TestInspection::maximumOutsideTheRangeNeverReachesTheField() {
    CShownDialog d;
    // The "zero" file carries a maximum of 0; "seven" is selected first so a valid 7 is in place.
    WriteAll(d.folder.File("zero"), ProtectedBytes(RandomBytes(64, 10), 2, 0, 0x61));
    WriteAll(d.folder.File("seven"), ProtectedBytes(RandomBytes(64, 11), 2, 7, 0x62));
    d.SetPath(d.folder.File("seven"));
    QCOMPARE(d.dlg.m_nMaxLayers, 7);
    d.SetPath(d.folder.File("zero"));
    QCOMPARE(d.Status(), Q("文件加密2层"));
    // The count from the zero-maximum file is shown, but the invalid 0 replaces neither the member
    // nor the edit's text.
    QCOMPARE(d.dlg.m_nMaxLayers, 7);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("7"));
    // Repaints go on without a validation message.
    d.Repaint();
    d.Repaint();
    QCOMPARE(d.dlg.m_nMaxLayers, 7);
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestInspection::folderIsNoFileAndAFailedOpenIsReported() {
    CShownDialog d;
    WriteAll(d.folder.File("p"), ProtectedBytes(RandomBytes(64, 12), 2, 9, 0x33));
    // Begins on a protected file so that the folder paths visibly reset the count from 2 to 0 and
    // the caption from the path to the title.
    d.SetPath(d.folder.File("p"));
    QCOMPARE(d.Status(), Q("文件加密2层"));

    // A folder, as every path typed key by key passes through: no file, no box.
    const std::string folder = d.folder.File("sub");
    QVERIFY(QDir().mkdir(QString::fromStdString(folder)));
    // Tries the root, a folder without a trailing slash and one with it; each must read as a
    // missing file.
    for (const std::string& path : {std::string("/"), folder, folder + "/"}) {
        // Focus is put back on the path edit each time so that a move to the password edit would
        // be caught.
        d.Edit(IDC_FILE_PATH)->setFocus();
        d.SetPath(path);
        QCOMPARE(d.Status(), Q("文件不存在"));
        QVERIFY(!d.Widget(IDOK)->isEnabled());
        QCOMPARE(d.Focus(), d.Widget(IDC_FILE_PATH));
        QCOMPARE(d.Window()->windowTitle(), Q(ZvText::kTitle));
        QCOMPARE(d.dlg.m_nLayers, 0);
        QVERIFY(CMessageBoxSeam::TakeShown().empty());
    }

    // A regular file that cannot be opened still gets the framework's box.
    AfxInjectFault(EFault::Open, 1, EACCES);
    d.SetPath(d.folder.File("p"));
    AfxClearFaults();
    // Found, so caption and focus move; then the open fails and the handler stops.
    QCOMPARE(d.Window()->windowTitle(), QString::fromStdString(d.folder.File("p")));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    QCOMPARE(d.dlg.m_nLayers, 0);
    const auto shown = CMessageBoxSeam::TakeShown();
    QCOMPARE(shown.size(), size_t(1));
    // The expected text is built around the path of p itself. Caption and type are checked
    // separately below.
    QCOMPARE(Q(shown[0].strText),
             Q("对 ") + QString::fromStdString(d.folder.File("p")) + Q(" 的存取被拒绝。"));
    QCOMPARE(Q(shown[0].strCaption), Q(AfxGetAppTitle()));
    QCOMPARE(shown[0].nType, UINT(MB_OK | MB_ICONSTOP));
    // The failed open closes neither the dialog nor its window.
    QVERIFY(d.Window()->isVisible());

    // The same failure during a repaint's inspection stays silent.
    AfxInjectFault(EFault::Open, 1, EACCES);
    // Setting a nonzero count first shows that the inspection during the repaint reset it, even
    // though it failed silently.
    d.dlg.m_nLayers = 5;
    d.Repaint();
    AfxClearFaults();
    QCOMPARE(d.dlg.m_nLayers, 0); // the repaint's inspection ran...
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestInspection::onlyARealPaintInspects() {
    CShownDialog d;
    // 500 random bytes, which read as not protected before the engine adds a layer.
    WriteAll(d.folder.File("a"), RandomBytes(500, 13));
    d.SetPath(d.folder.File("a"));
    QCOMPARE(d.Status(), Q("文件未加密"));

    // Another program protects the file meanwhile.
    CLayerEngine engine;
    CLayerRequest req;
    req.strFile = d.folder.File("a");
    req.strPassword = "secret";
    // The engine adds one layer to the file on disk while the dialog stays unaware of it.
    QCOMPARE(engine.AddLayer(req).eResult, ELayerResult::Done);

    // Controls repainting themselves are no paint of the dialog.
    d.Edit(IDC_FILE_PATH)->setFocus();
    QTest::keyClick(d.Edit(IDC_MAX_LAYERS), Qt::Key_Up);
    d.dlg.GetDlgItem(IDC_BROWSE)->EnableWindow(FALSE);
    d.dlg.GetDlgItem(IDC_BROWSE)->EnableWindow(TRUE);
    d.Widget(IDC_MODE_HINT)->update();
    // The wait and the Pump let queued repaints of the changed controls run before the checks. The
    // unchanged status and focus show that none of them inspected the file.
    QTest::qWait(50);
    Pump();
    QCOMPARE(d.Status(), Q("文件未加密"));
    QCOMPARE(d.Focus(), d.Widget(IDC_FILE_PATH));

    // Uncovering the dialog: the window system asks for its contents again,
    // which is a paint of the dialog, and the paint inspects the file again.
    QExposeEvent expose(QRegion(d.Window()->rect()));
    // The expose event goes to the window handle, as the window system would send it when the
    // dialog is uncovered.
    QCoreApplication::sendEvent(d.Window()->windowHandle(), &expose);
    Pump();
    QCOMPARE(d.Status(), Q("文件加密1层"));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));

    // So does a paint the program asks for.
    CLayerRequest removal = req;
    removal.nLayers = 1;
    QCOMPARE(engine.RemoveLayer(removal).eResult, ELayerResult::Done);
    // Focus is moved back to the path edit, so focus on the password afterwards proves the repaint
    // inspected again.
    d.Edit(IDC_FILE_PATH)->setFocus();
    d.Repaint();
    QCOMPARE(d.Status(), Q("文件未加密"));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
}

ZV_GUI_SUITE(TestInspection);
#include "test_inspection.moc"
