// What the user types goes where they see it: the work after a paint never
// steals the focus, a path can be typed key by key, stray keys never become
// text, and the program's own file is refused however it is named.
#include "GuiFixture.h"
#include "Trailer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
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
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    QCOMPARE(d.Status(), Q("文件未加密"));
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
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
    QVERIFY(QApplication::cursorFlashTime() > 0);

    // The file goes away behind the window's back. Any inspection now would
    // say so; the caret blinking in the masked field for a few seconds must
    // not cause one.
    QVERIFY(::unlink(path.c_str()) == 0);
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
    QTest::mouseClick(pPath, Qt::LeftButton, Qt::NoModifier, QPoint(pPath->width() - 4, 5));
    QCOMPARE(d.Focus(), static_cast<QWidget*>(pPath));
    QTest::qWait(3 * QApplication::cursorFlashTime());
    QCOMPARE(d.Focus(), static_cast<QWidget*>(pPath));
    pPath->end(false);
    QTest::keyClicks(pPath, QStringLiteral("xyz"));
    Pump();
    QCOMPARE(pPath->text(), QString::fromStdString(path) + QStringLiteral("xyz"));
    QCOMPARE(d.Edit(IDC_PASSWORD)->text(), QStringLiteral("pw"));
}

void TestTyping::maximumSetWithTheArrowsStays() {
    CShownDialog d;
    const std::string path = d.folder.File("c.txt");
    WriteAll(path, ProtectedBytes(RandomBytes(10, 5), 2, 6, 0x41));
    Activate(d.Window());
    d.SetPath(path);
    d.SetPassword(QStringLiteral("pw"));
    d.Click(IDC_MASK_TOGGLE);
    d.Click(IDC_MASK_TOGGLE);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("6"));

    QWidget* pSpin = d.Widget(IDC_MAX_LAYERS_SPIN);
    QWidget* pUp = pSpin->childAt(QPoint(pSpin->width() / 2, 2));
    QVERIFY(pUp);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(pUp, Qt::LeftButton);
    Pump();
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("9"));
    QTest::qWait(3 * QApplication::cursorFlashTime());
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("9"));
    d.dlg.UpdateData(TRUE);
    QCOMPARE(d.dlg.m_nMaxLayers, 9);
}

ZV_GUI_SUITE(TestTyping);
#include "test_typing.moc"
