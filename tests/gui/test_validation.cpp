// The data transfer's checks and their messages, and what a transfer leaves alone.
#include "Encoding.h"
#include "GuiFixture.h"
#include "Messages.h"

#include <QButtonGroup>
#include <QTest>

class TestValidation : public QObject {
    Q_OBJECT

private slots:
    void passwordLimitCountsBytes();
    void failedChecks_data();
    void failedChecks();
    void acceptedNumbers_data();
    void acceptedNumbers();
    void writingShowsAnyMaximum();
    void transferRunsNoChangeHandler();
    void passwordIsHeldInGbk();
    void characterWithoutGbkFormIsRefused_data();
    void characterWithoutGbkFormIsRefused();
};

namespace {
// Puts text into a control the way a program would, without its notification.
void SetQuietly(CDialog& dlg, int nID, const QString& text) {
    // Blocking the widget's signals keeps the dialog's change handler from running while the text
    // is set.
    QSignalBlocker block(dlg.GetDlgItem(nID)->GetSafeWidget());
    dlg.SetDlgItemText(nID, text.toUtf8().constData());
}
} // namespace

void TestValidation::passwordLimitCountsBytes() {
    CShownDialog d;
    QLineEdit* pEdit = d.Edit(IDC_PASSWORD);
    pEdit->setFocus();
    Type(pEdit, QString(300, QLatin1Char('a')));
    // 300 single-byte letters stop at the 255-byte limit.
    QCOMPARE(pEdit->text().size(), 255);
    QCOMPARE(d.dlg.m_strPassword.GetLength(), 255);

    // A Chinese character is two bytes of the limit.
    pEdit->clear();
    // Each Chinese character takes two bytes, so 127 of them fit in 254 bytes and the rest are
    // dropped.
    Type(pEdit, QString(130, QChar(0x4E2D)));
    QCOMPARE(pEdit->text().size(), 127);
    // Only "a" fits into the one byte left, giving 128 characters and 255 bytes.
    Type(pEdit, QStringLiteral("ab"));
    QCOMPARE(pEdit->text().size(), 128);
    QCOMPARE(d.dlg.m_strPassword.GetLength(), 255);
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestValidation::failedChecks_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("maxLayersAfter"); // -1: not read
    // Both password rows come to 256 bytes: 256 letters, or 128 two-byte characters.
    QTest::newRow("password of 256 bytes")
        << IDC_PASSWORD << QString(256, QLatin1Char('b')) << Q("“请填入不多于255个的字符。”") << -1;
    QTest::newRow("password of 128 Chinese characters")
        << IDC_PASSWORD << QString(128, QChar(0x6587)) << Q("“请填入不多于255个的字符。”") << -1;
    QTest::newRow("maximum not a number")
        << IDC_MAX_LAYERS << QStringLiteral("abc") << Q("请键入一个整数。") << -1;
    QTest::newRow("maximum empty") << IDC_MAX_LAYERS << QString() << Q("请键入一个整数。") << -1;
    QTest::newRow("maximum with an exponent")
        << IDC_MAX_LAYERS << QStringLiteral("1e3") << Q("请键入一个整数。") << -1;
    // The integer parse fails on a value beyond int, so it draws the same message as plain text.
    QTest::newRow("maximum beyond int")
        << IDC_MAX_LAYERS << QStringLiteral("99999999999") << Q("请键入一个整数。") << -1;
    // These values parse as integers and are stored before the range check refuses them, so the
    // member keeps the refused value.
    QTest::newRow("maximum 0") << IDC_MAX_LAYERS << QStringLiteral("0")
                               << Q("“请填入一个在1和255之间的整数。”") << 0;
    QTest::newRow("maximum 256") << IDC_MAX_LAYERS << QStringLiteral("256")
                                 << Q("“请填入一个在1和255之间的整数。”") << 256;
    QTest::newRow("maximum -3") << IDC_MAX_LAYERS << QStringLiteral("-3")
                                << Q("“请填入一个在1和255之间的整数。”") << -3;
}

void TestValidation::failedChecks() {
    QFETCH(int, control);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, maxLayersAfter);
    CShownDialog d;
    SetQuietly(d.dlg, control, text);
    // Choices the transfer would read after the failing step.
    {
        // The button is checked with its signals blocked, so no click handler runs and only the
        // transfer would read it.
        QSignalBlocker block(d.Button(IDC_PURPOSE_DECRYPT));
        d.Button(IDC_PURPOSE_DECRYPT)->setChecked(true);
    }
    // The focus starts on another control, so its move to the failing control can be seen.
    d.Widget(IDC_BROWSE)->setFocus();

    QCOMPARE(d.dlg.UpdateData(TRUE), FALSE);
    const auto shown = CMessageBoxSeam::TakeShown();
    // Exactly one message box appears, for the first check that fails.
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(Q(shown[0].strText), message);
    QCOMPARE(Q(shown[0].strCaption), Q(AfxGetAppTitle()));
    QCOMPARE(shown[0].nType, UINT(MB_OK | MB_ICONEXCLAMATION));
    // The offending control has the focus with all its text selected.
    QCOMPARE(d.Focus(), d.Widget(control));
    QCOMPARE(d.Edit(control)->selectedText(), d.Edit(control)->text());
    // Steps before the failure are stored, the ones after it skipped.
    if (control == IDC_PASSWORD) {
        // The too-long password was still stored before its check failed, and it converts back to
        // the text that was set.
        std::string utf8;
        QVERIFY(AfxAnsiToUtf8(d.dlg.m_strPassword, utf8));
        QCOMPARE(QString::fromStdString(utf8), text);
    }
    if (control == IDC_MAX_LAYERS && maxLayersAfter != -1)
        QCOMPARE(d.dlg.m_nMaxLayers, maxLayersAfter);
    // The purpose is read after the failing step, so it keeps 0 even though the decrypt button is
    // checked.
    QCOMPARE(d.dlg.m_nPurpose, 0);
}

void TestValidation::acceptedNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Blanks around the number, a plus sign and leading zeros are all accepted.
    QTest::newRow("plain") << QStringLiteral("12") << 12;
    QTest::newRow("blanks around") << QStringLiteral("  7 ") << 7;
    QTest::newRow("a plus sign") << QStringLiteral("+255") << 255;
    QTest::newRow("leading zeros") << QStringLiteral("0001") << 1;
}

void TestValidation::acceptedNumbers() {
    QFETCH(QString, text);
    QFETCH(int, value);
    CShownDialog d;
    SetQuietly(d.dlg, IDC_MAX_LAYERS, text);
    QCOMPARE(d.dlg.UpdateData(TRUE), TRUE);
    QCOMPARE(d.dlg.m_nMaxLayers, value);
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestValidation::writingShowsAnyMaximum() {
    CShownDialog d;
    // Writing does no range check, so 300 is shown as it is.
    d.dlg.m_nMaxLayers = 300;
    QCOMPARE(d.dlg.UpdateData(FALSE), TRUE);
    QCOMPARE(d.Edit(IDC_MAX_LAYERS)->text(), QStringLiteral("300"));
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestValidation::transferRunsNoChangeHandler() {
    CShownDialog d;
    WriteAll(d.folder.File("a"), RandomBytes(100, 1));
    // Writing the file selects nothing, so the status still reports no file.
    QCOMPARE(d.Status(), Q("文件不存在"));
    d.dlg.m_strFile = d.folder.File("a").c_str();
    d.dlg.m_strPassword = "x";
    // Purpose 1 checks the decrypt button and mode 1 checks the full-mode button, as the checks
    // below confirm.
    d.dlg.m_nPurpose = 1;
    d.dlg.m_nMode = 1;
    d.dlg.UpdateData(FALSE);
    // Pumping delivers any queued notifications, so a handler that was going to run has had its
    // chance.
    Pump();
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), QString::fromStdString(d.folder.File("a")));
    QCOMPARE(d.Edit(IDC_PASSWORD)->text(), QStringLiteral("x"));
    QVERIFY(d.Button(IDC_PURPOSE_DECRYPT)->isChecked() &&
            !d.Button(IDC_PURPOSE_ENCRYPT)->isChecked());
    QVERIFY(d.Button(IDC_MODE_FULL)->isChecked());
    // Neither change handler ran: no inspection, and the hint is the partial one.
    QCOMPARE(d.dlg.m_bFileChanged, FALSE);
    QCOMPARE(d.Status(), Q("文件不存在"));
    // OK stays disabled because no inspection enabled it.
    QVERIFY(!d.Enabled(IDOK));
    QCOMPARE(qobject_cast<QLabel*>(d.Widget(IDC_MODE_HINT))->text().left(3), Q("速度快"));
}

void TestValidation::passwordIsHeldInGbk() {
    CShownDialog d;
    d.SetPassword(Q("中文pw"));
    // The member holds GBK bytes, not UTF-8. The exact bytes are compared, length included.
    QCOMPARE(QByteArray(d.dlg.m_strPassword.GetString(), d.dlg.m_strPassword.GetLength()),
             QByteArray("\xD6\xD0\xCE\xC4pw"));
    // And back: the field shows what it holds.
    d.dlg.m_strPassword = "\xBF\xDA\xC1\xEE"; // 口令
    d.dlg.UpdateData(FALSE);
    QCOMPARE(d.Edit(IDC_PASSWORD)->text(), Q("口令"));
}

void TestValidation::characterWithoutGbkFormIsRefused_data() {
    QTest::addColumn<QString>("typed");
    // Neither character has a GBK form, and the emoji is also a surrogate pair inside a QString.
    QTest::newRow("an emoji") << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("Devanagari") << Q("ई");
}

void TestValidation::characterWithoutGbkFormIsRefused() {
    QFETCH(QString, typed);
    CShownDialog d;
    d.SetPassword(QStringLiteral("ab"));
    // The focus is put elsewhere so that its return to the password field can be checked.
    d.Widget(IDC_FILE_PATH)->setFocus();
    // insert bypasses the keyboard and goes straight into the field's text.
    d.Edit(IDC_PASSWORD)->insert(typed);
    Pump();
    const auto shown = CMessageBoxSeam::TakeShown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(Q(shown[0].strText), Q(ZvText::kPasswordNotGbk));
    QCOMPARE(shown[0].nType, UINT(MB_OK | MB_ICONEXCLAMATION));
    // Refused, not replaced: the field and the password are what they were.
    QCOMPARE(d.Edit(IDC_PASSWORD)->text(), QStringLiteral("ab"));
    QCOMPARE(Q(d.dlg.m_strPassword), QStringLiteral("ab"));
    QCOMPARE(d.Focus(), d.Widget(IDC_PASSWORD));
}

ZV_GUI_SUITE(TestValidation);
#include "test_validation.moc"
