// What the user types goes where they see it: the work after a paint never
// steals the focus, a path can be typed key by key, stray keys never become
// text, and the program's own file is refused however it is named.
#include "DialogText.h"
#include "GuiFixture.h"
#include "Trailer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QToolTip>
#include <climits>
#include <cstdio>
#include <unistd.h>

class TestTyping : public QObject {
    Q_OBJECT

private slots:
    void init() { CMessageBoxSeam::Activate(); }
    void cleanup() { CMessageBoxSeam::Deactivate(); }
    void blinkingCaretInAMaskedFieldInspectsNothing();
    void clickIntoThePathAfterTheToggleKeepsTheFocus();
    void maximumSetWithTheArrowsStays();
    void pathTypedKeyByKeySelectsTheFile();
    void altLettersTypeNothing_data();
    void altLettersTypeNothing();
    void pasteKeepsWhatFits_data();
    void pasteKeepsWhatFits();
    void ownFileByAnyName_data();
    void ownFileByAnyName();
    void f1OpensTheAboutBox();
    void emptyAreaHintsAtAbout();
};

namespace {
// Shows the window active, as the user has it: only then does a caret blink.
void Activate(QWidget* pWindow) {
    QApplication::setActiveWindow(pWindow);
    pWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pWindow, 2000));
}

// Selects a plain file, types a password and masks it again with "*": the
// state in which every blink of the caret used to run the inspection.
void SelectAndToggleTwice(CShownDialog& d, const std::string& path) {
    // Selecting the file inspects it, so the status then reads as not encrypted.
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    QCOMPARE(d.Status(), Q("文件未加密"));
    // The two clicks unmask and then mask again, ending in the masked echo mode that the checks
    // below confirm.
    d.Click(IDC_MASK_TOGGLE);
    d.Click(IDC_MASK_TOGGLE);
    QCOMPARE(d.Button(IDC_MASK_TOGGLE)->text(), Q("暗文"));
    QCOMPARE(d.Edit(IDC_PASSWORD)->echoMode(), QLineEdit::Password);
}
} // namespace

void TestTyping::blinkingCaretInAMaskedFieldInspectsNothing() {
    CShownDialog d;
    const std::string path = d.folder.File("a.txt");
    WriteAll(path, RandomBytes(100, 3));
    Activate(d.Window());
    SelectAndToggleTwice(d, path);
    // The password field keeps the focus after the toggles, so its caret is the one that blinks.
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    // With a zero flash time the caret would not blink, and the wait below would prove nothing.
    QVERIFY(QApplication::cursorFlashTime() > 0);

    // The file goes away behind the window's back. Any inspection now would
    // say so; the caret blinking in the masked field for a few seconds must
    // not cause one.
    QVERIFY(::unlink(path.c_str()) == 0);
    // Three flash periods give the caret several blinks, and each one repaints the field.
    QTest::qWait(3 * QApplication::cursorFlashTime());
    QCOMPARE(d.Status(), Q("文件未加密"));

    // A real paint of the dialog does inspect: the probe above can see one.
    d.Repaint();
    QCOMPARE(d.Status(), Q("文件不存在"));
}

void TestTyping::clickIntoThePathAfterTheToggleKeepsTheFocus() {
    CShownDialog d;
    const std::string path = d.folder.File("b.txt");
    WriteAll(path, RandomBytes(100, 4));
    Activate(d.Window());
    SelectAndToggleTwice(d, path);

    QLineEdit* pPath = d.Edit(IDC_FILE_PATH);
    // The click lands near the right end of the path field, away from the password field that had
    // the focus.
    QTest::mouseClick(pPath, Qt::LeftButton, Qt::NoModifier, QPoint(pPath->width() - 4, 5));
    QCOMPARE(d.Focus(), static_cast<QWidget*>(pPath));
    // The focus must still be in the path field after several blinks, so the work after a paint
    // has not moved it back.
    QTest::qWait(3 * QApplication::cursorFlashTime());
    QCOMPARE(d.Focus(), static_cast<QWidget*>(pPath));
    // end(false) puts the cursor after the text without selecting it, so the typed letters are
    // appended instead of replacing the path.
    pPath->end(false);
    QTest::keyClicks(pPath, QStringLiteral("xyz"));
    Pump();
    QCOMPARE(pPath->text(), QString::fromStdString(path) + QStringLiteral("xyz"));
    // The password is untouched, so no keystroke went to it.
    QCOMPARE(d.Edit(IDC_PASSWORD)->text(), QStringLiteral("pw"));
}

void TestTyping::maximumSetWithTheArrowsStays() {
    CShownDialog d;
    const std::string path = d.folder.File("c.txt");
    // The file is built as a protected one, and selecting it sets the maximum field to 6, which
    // the arrows then raise.
    WriteAll(path, ProtectedBytes(RandomBytes(10, 5), 2, 6, 0x41));
    Activate(d.Window());
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    d.Click(IDC_MASK_TOGGLE);
    d.Click(IDC_MASK_TOGGLE);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("6"));

    QWidget* pSpin = d.Widget(IDC_MAX_LAYERS_SPIN);
    // The point near the top middle of the spin control lies on its up arrow.
    QWidget* pUp = pSpin->childAt(QPoint(pSpin->width() / 2, 2));
    QVERIFY(pUp);
    // Three clicks on the up arrow take the maximum from 6 to 9.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(pUp, Qt::LeftButton);
    Pump();
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("9"));
    // The value must also survive the blinking, not be reset by the work after a paint.
    QTest::qWait(3 * QApplication::cursorFlashTime());
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("9"));
    // Reading the controls back confirms that the member also holds 9.
    d.dlg.UpdateData(TRUE);
    QCOMPARE(d.dlg.m_nMaxLayers, 9);
}

void TestTyping::pathTypedKeyByKeySelectsTheFile() {
    CShownDialog d;
    const std::string path = d.folder.File("typed.bin");
    WriteAll(path, ProtectedBytes(RandomBytes(40, 6), 1, 3, 0x52));
    Activate(d.Window());
    QLineEdit* pPath = d.Edit(IDC_FILE_PATH);
    pPath->setFocus();
    // Every prefix passes through: "/", folders, names that do not exist.
    Type(pPath, QString::fromStdString(path));
    Pump();
    QCOMPARE(pPath->text(), QString::fromStdString(path));
    // None of the prefixes raised a message box, though most of them name nothing that exists.
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
    // Only the full path is inspected as a one-layer file, and it also becomes the window title.
    QCOMPARE(d.Status(), Q("文件加密1层"));
    QCOMPARE(d.Window()->windowTitle(), QString::fromStdString(path));
}

void TestTyping::altLettersTypeNothing_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each of the three fields gets four rows (Alt+Y, Alt+N, Alt+Shift+Y and Meta+N), twelve in
    // all.
    const struct {
        const char* pszField;
        int nID;
    } fields[] = {{"path", IDC_FILE_PATH}, {"password", IDC_PASSWORD}, {"maximum", IDC_MAX_LAYERS}};
    for (const auto& f : fields) {
        QTest::addRow("%s, Alt+Y", f.pszField) << f.nID << int(Qt::Key_Y) << int(Qt::AltModifier);
        QTest::addRow("%s, Alt+N", f.pszField) << f.nID << int(Qt::Key_N) << int(Qt::AltModifier);
        QTest::addRow("%s, Alt+Shift+Y", f.pszField)
            << f.nID << int(Qt::Key_Y) << int(Qt::AltModifier | Qt::ShiftModifier);
        QTest::addRow("%s, Meta+N", f.pszField) << f.nID << int(Qt::Key_N) << int(Qt::MetaModifier);
    }
}

void TestTyping::altLettersTypeNothing() {
    QFETCH(int, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    CShownDialog d;
    const std::string path = d.folder.File("k.txt");
    WriteAll(path, RandomBytes(50, 7));
    Activate(d.Window());
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    d.Click(IDC_MASK_TOGGLE);
    d.Click(IDC_MASK_TOGGLE);
    QLineEdit* pEdit = d.Edit(control);
    pEdit->setFocus();
    pEdit->end(false);
    const QString before = pEdit->text();
    // Qt's key codes for letters equal the upper-case character codes, so Qt::Key_Y gives "Y" and
    // lower-casing yields "y".
    const QString letter = QString(QChar(key)).toLower();
    // The press carries the text a real keyboard would send, in upper case only when Shift is
    // held.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
                    (modifiers & Qt::ShiftModifier) ? letter.toUpper() : letter);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), letter);
    // The events go straight to the field, so no shortcut matching takes part and the field itself
    // must ignore them.
    QApplication::sendEvent(pEdit, &press);
    QApplication::sendEvent(pEdit, &release);
    Pump();
    QCOMPARE(pEdit->text(), before);
    // Reading the controls back shows that the password member is still "pw" as well.
    d.dlg.UpdateData(TRUE);
    QCOMPARE(Q(d.dlg.m_strPassword), QStringLiteral("pw"));
    // The same letter without Alt is text, as ever (the maximum takes digits only).
    if (control != IDC_MAX_LAYERS) {
        Type(pEdit, letter);
        QCOMPARE(pEdit->text(), before + letter);
    }
}

void TestTyping::pasteKeepsWhatFits_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    const QString han(QChar(0x4E2D)); // two bytes in GBK
    // The limit is 255 bytes, so 300 ASCII letters pasted into an empty field keep 255.
    QTest::newRow("into an empty field")
        << QString() << 0 << QString(300, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
    // The two bytes already there leave room for 253 pasted letters.
    QTest::newRow("after two characters")
        << QStringLiteral("pw") << 2 << QString(300, QLatin1Char('a'))
        << QStringLiteral("pw") + QString(253, QLatin1Char('a'));
    // The paste goes in at the cursor between the two characters, so the kept 253 letters sit
    // before the "w", which stays at the end.
    QTest::newRow("between two characters: the tail stays")
        << QStringLiteral("pw") << 1 << QString(300, QLatin1Char('a'))
        << QStringLiteral("p") + QString(253, QLatin1Char('a')) + QStringLiteral("w");
    // One byte plus 127 two-byte characters makes exactly 255 bytes.
    QTest::newRow("double-byte characters filling it exactly")
        << QStringLiteral("x") << 1 << han.repeated(200) << QStringLiteral("x") + han.repeated(127);
    // Two bytes plus 126 characters make 254. A 127th character would need 256, so it is dropped
    // whole rather than cut.
    QTest::newRow("a double-byte character is never split")
        << QStringLiteral("xy") << 2 << han.repeated(200)
        << QStringLiteral("xy") + han.repeated(126);
    // Each pair of "a" and the character is three bytes, and 85 pairs fill 255.
    QTest::newRow("mixed") << QString() << 0 << (QStringLiteral("a") + han).repeated(100)
                           << (QStringLiteral("a") + han).repeated(85);
}

void TestTyping::pasteKeepsWhatFits() {
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    CShownDialog d;
    Activate(d.Window());
    d.SetPassword(before);
    QLineEdit* pEdit = d.Edit(IDC_PASSWORD);
    pEdit->setFocus();
    pEdit->setCursorPosition(cursor);
    QApplication::clipboard()->setText(pasted);
    // Ctrl+V pastes the clipboard text set just above into the password field at the chosen
    // cursor.
    QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    Pump();
    QCOMPARE(pEdit->text(), after);
    d.dlg.UpdateData(TRUE);
    // Cutting the paste to fit raises no message box.
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
    // The member ends at 254 or 255 bytes, depending on whether a two-byte character had to be
    // left out.
    QVERIFY(d.dlg.m_strPassword.GetLength() <= 255);
    QVERIFY(d.dlg.m_strPassword.GetLength() >= 254);
}

void TestTyping::ownFileByAnyName_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("its full path") << QStringLiteral("full");
    QTest::newRow("./ and its name, from its folder") << QStringLiteral("dot");
    QTest::newRow("its folder/../folder/name") << QStringLiteral("dotdot");
    QTest::newRow("a symbolic link to it") << QStringLiteral("link");
    QTest::newRow("a hard link to it") << QStringLiteral("hard");
}

void TestTyping::ownFileByAnyName() {
    QFETCH(QString, how);
    CShownDialog d;
    // The running program's path is split at its last two slashes into its folder, its name and
    // the folder's last part.
    const std::string self = ModulePath();
    const std::string folder = self.substr(0, self.rfind('/'));
    const std::string name = self.substr(self.rfind('/') + 1);
    const std::string parent = folder.substr(0, folder.rfind('/'));
    const std::string leaf = folder.substr(folder.rfind('/') + 1);
    // The working folder is saved so that the "dot" case can change it and put it back.
    char szCwd[PATH_MAX];
    QVERIFY(::getcwd(szCwd, sizeof szCwd));
    std::string path = self;
    if (how == "dot") {
        QVERIFY(::chdir(folder.c_str()) == 0);
        path = "./" + name;
    } else if (how == "dotdot") {
        path = folder + "/../" + leaf + "/" + name;
    } else if (how == "link") {
        path = d.folder.File("innocent.bin");
        QVERIFY(::symlink(self.c_str(), path.c_str()) == 0);
    } else if (how == "hard") {
        path = d.folder.File("hard.bin");
        // A hard link cannot cross file systems, so in that case the row cannot be built and is
        // skipped.
        if (::link(self.c_str(), path.c_str()) != 0)
            QSKIP("the temporary folder is on another file system");
    }
    d.SetPath(path);
    // The status and the button are read before the working folder is restored, because a failing
    // QCOMPARE returns at once and would leave the process in the program's folder.
    const QString status = d.Status();
    const bool bOk = d.Enabled(IDOK);
    QVERIFY(::chdir(szCwd) == 0);
    // Every spelling of the path, links included, must be recognised as the program's own file,
    // with OK disabled.
    QCOMPARE(status, Q("不能选择自己"));
    QVERIFY(!bOk);

    // A file that only bears its name is just a file.
    const std::string namesake = d.folder.File(name);
    // The namesake holds random bytes in another folder, so it shares nothing with the program but
    // its name.
    WriteAll(namesake, RandomBytes(30, 8));
    d.SetPath(namesake);
    QCOMPARE(d.Status(), Q("文件未加密"));
}

void TestTyping::f1OpensTheAboutBox() {
    CShownDialog d;
    Activate(d.Window());
    // The help key must work whichever of these three controls has the focus.
    for (int nID : {int(IDC_PASSWORD), int(IDC_FILE_PATH), int(IDOK)}) {
        Activate(d.Window()); // the closed box leaves no window active here
        d.Widget(nID)->setFocus();
        QString title;
        // The callback runs when the modal box appears. It records the box's title and closes it
        // with Escape so the loop can go on.
        WhenShown(ActiveModal, [&](QWidget* pBox) {
            title = pBox->windowTitle();
            QTest::keyClick(pBox, Qt::Key_Escape);
        });
        // Through the window system, where shortcuts are matched.
        QTest::keyClick(d.Window()->windowHandle(), Qt::Key_F1);
        Pump();
        // The box that F1 opened is the About box.
        QCOMPARE(title, Q("关于 Zandrovelkis"));
        // Closing the box leaves the dialog itself open.
        QVERIFY(d.Window()->isVisible());
    }
}

void TestTyping::emptyAreaHintsAtAbout() {
    CShownDialog d;
    Activate(d.Window());
    QWidget* pWindow = d.Window();
    auto askTip = [&](const QPoint& pos) {
        // To the widget under the point, as Qt delivers it; it passes the
        // event on to its parents when it has no tip of its own.
        QWidget* pUnder = pWindow->childAt(pos) ? pWindow->childAt(pos) : pWindow;
        // The position goes to the widget in its own coordinates and to the tooltip code in screen
        // coordinates.
        QHelpEvent help(QEvent::ToolTip, pUnder->mapFrom(pWindow, pos), pWindow->mapToGlobal(pos));
        QApplication::sendEvent(pUnder, &help);
        Pump();
    };
    // Over a control: no hint.
    const QWidget* pEdit = d.Widget(IDC_FILE_PATH);
    askTip(pEdit->geometry().center());
    // The check passes if there is no tooltip at all, or one with other text.
    QVERIFY(!QToolTip::isVisible() || QToolTip::text() != Q(ZvDlgText::kAboutHint));

    // Over the window's own surface: the hint, whose text names F1.
    QPoint empty(-1, -1);
    // The window is scanned on a three-pixel grid starting at (2, 2) for a point that no child
    // covers. The inner break ends a row, and the outer condition stops the scan once a point is
    // found.
    for (int y = 2; y < pWindow->height() && empty.x() < 0; y += 3)
        for (int x = 2; x < pWindow->width(); x += 3)
            if (!pWindow->childAt(QPoint(x, y))) {
                empty = QPoint(x, y);
                break;
            }
    QVERIFY(empty.x() >= 0);
    askTip(empty);
    // The tooltip may appear after a delay, so this check retries.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), Q(ZvDlgText::kAboutHint));
    QVERIFY(QToolTip::text().contains(QStringLiteral("F1")));
    // Hiding the tooltip keeps it from carrying over into the next test.
    QToolTip::hideText();
}

ZV_GUI_SUITE(TestTyping);
#include "test_typing.moc"
