// The file argument of the command line, taken at the first paint.
#include "GuiFixture.h"
#include "StartupArgument.h"
#include "SystemCalls.h"

#include <QTest>

class TestStartupArgument : public QObject {
    Q_OBJECT

private slots:
    void lastArgument_data();
    void lastArgument();
    void firstPaintTakesTheArgument_data();
    void firstPaintTakesTheArgument();
    void laterPaintsLeaveTheSelection();
};

namespace {
const char* const kModule = "C:\\Program Files\\Z\\Zandrovelkis.exe";
const std::string kQuoted = std::string("\"") + kModule + "\"";
} // namespace

// Each row gives a full command line, the expected path edit text and whether SelectStartupFile
// reports a change. The quoted module path alone, even with one blank after it, yields an empty
// path and no change.
void TestStartupArgument::lastArgument_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("pathEdit");
    QTest::addColumn<bool>("fileChanged");

    auto row = [](const char* name, const std::string& line, const char* edit, bool changed) {
        QTest::newRow(name) << QByteArray::fromStdString(line) << QByteArray(edit) << changed;
    };
    // As the shell writes it: the quoted program path, then what follows it.
    row("nothing", kQuoted, "", false);
    row("a single blank", kQuoted + " ", "", false);
    row("a plain path", kQuoted + " D:\\data\\report.doc", "D:\\data\\report.doc", true);
    row("a quoted path with a blank", kQuoted + " \"D:\\my data\\report.doc\"",
        "D:\\my data\\report.doc", true);
    // Without quotes the path is cut at its inner blank, and only "data\\report.doc", the part
    // after the last blank, survives.
    row("an unquoted path with a blank", kQuoted + " D:\\my data\\report.doc", "data\\report.doc",
        true);
    row("two plain paths", kQuoted + " D:\\a.txt D:\\b.txt", "D:\\b.txt", true);
    row("two quoted paths", kQuoted + " \"D:\\a b.txt\" \"D:\\c d.txt\"", "D:\\c d.txt", true);
    row("quoted then plain", kQuoted + " \"D:\\a b.txt\" D:\\c.txt", "D:\\c.txt", true);
    row("trailing blanks", kQuoted + " D:\\a.txt   ", "D:\\a.txt", true);
    // An empty quoted argument still counts as a change, with an empty path.
    row("two quotes", kQuoted + " \"\"", "", true);
    // The module is matched with its exact letter case: in lower case, the quoted program path
    // itself becomes the argument.
    row("the program in other letter case", "\"c:\\program files\\z\\zandrovelkis.exe\"",
        "c:\\program files\\z\\zandrovelkis.exe", true);
    // Without quotes, the program path's own blank splits it, so its tail is taken as the
    // argument.
    row("the program unquoted", kModule, "Files\\Z\\Zandrovelkis.exe", true);
    // An empty or blank-only line reports a change with an empty path, unlike the rows at the end
    // that have no blank at all.
    row("an empty line", "", "", true);
    row("blanks only", "   ", "", true);
    row("double-byte characters", kQuoted + " \"D:\\报告 一.doc\"", "D:\\报告 一.doc", true);
    // Only the space separates arguments. The tab stays inside the text after the last space,
    // closing quote included.
    row("a tab is no blank", kQuoted + "\tD:\\x.txt", "Files\\Z\\Zandrovelkis.exe\"\tD:\\x.txt",
        true);
    // No blank to start after: the line holds only the program's name.
    row("a bare program name", "Zandrovelkis.exe", "", false);
    row("an unquoted path without blanks", "C:\\Z\\Zandrovelkis.exe", "", false);
    // A closing quote without an opening one: the same.
    row("a lone closing quote", "Zandrovelkis.exe\"", "", false);
}

void TestStartupArgument::lastArgument() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, pathEdit);
    QFETCH(bool, fileChanged);
    CString strFile;
    // The return value alone tells whether the file changed; the path is compared next.
    QCOMPARE(SelectStartupFile(line.constData(), kModule, strFile), fileChanged);
    // Built with the explicit length, so every byte the CString holds is compared.
    QCOMPARE(QByteArray(strFile.GetString(), strFile.GetLength()), pathEdit);
}

void TestStartupArgument::firstPaintTakesTheArgument_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pathEdit");
    QTest::addColumn<bool>("fileChanged");
    QTest::addColumn<QString>("status");
    // Without an argument, the path stays empty and the status reports the file as missing, yet
    // nothing counts as changed.
    QTest::newRow("no argument") << QStringList() << QString() << false << Q("文件不存在");
    QTest::newRow("a file") << QStringList{"plain.txt"} << "plain.txt" << true << Q("文件未加密");
    QTest::newRow("a name with blanks")
        << QStringList{"my plain.txt"} << "my plain.txt" << true << Q("文件未加密");
    QTest::newRow("the last of several")
        << QStringList{"missing.txt", "plain.txt"} << "plain.txt" << true << Q("文件未加密");
    // A path that does not exist is still taken and marked changed; only the status shows that it
    // is missing.
    QTest::newRow("a missing file")
        << QStringList{"missing.txt"} << "missing.txt" << true << Q("文件不存在");
}

void TestStartupArgument::firstPaintTakesTheArgument() {
    QFETCH(QStringList, args);
    QFETCH(QString, pathEdit);
    QFETCH(bool, fileChanged);
    QFETCH(QString, status);
    // The argument is a path in a fresh folder: make it absolute there.
    CTempFolder folder;
    WriteAll(folder.File("plain.txt"), RandomBytes(100, 1));
    WriteAll(folder.File("my plain.txt"), RandomBytes(100, 2));
    // Each name becomes a path inside the temporary folder, so the two files written above exist
    // and "missing.txt" does not.
    std::vector<std::string> argv;
    for (const QString& a : args)
        argv.push_back(folder.File(a.toStdString()));
    // The expected text is the absolute path of the last argument, or empty when no argument was
    // given.
    const QString expected = pathEdit.isEmpty()
                                 ? QString()
                                 : QString::fromStdString(folder.File(pathEdit.toStdString()));

    CShownDialog d(argv);
    // Showing the dialog painted it, and that paint must have cleared the first-paint flag.
    QVERIFY(!d.dlg.m_bFirstPaint);
    QCOMPARE(d.Edit(IDC_FILE_PATH)->text(), expected);
    QCOMPARE(Q(d.dlg.m_strFile), expected);
    QCOMPARE(d.dlg.m_bFileChanged != FALSE, fileChanged);
    QCOMPARE(d.Status(), status);
    // Even a missing file raises no message box at startup.
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

void TestStartupArgument::laterPaintsLeaveTheSelection() {
    CTempFolder folder;
    WriteAll(folder.File("a.txt"), RandomBytes(60, 3));
    // The first paint takes a.txt from this command line.
    CShownDialog d({folder.File("a.txt")});
    QCOMPARE(Q(d.dlg.m_strFile), QString::fromStdString(folder.File("a.txt")));

    // Another command line and a cleared flag: no later paint looks at either.
    const std::string other = folder.File("b.txt");
    const char* argv[] = {"zandrovelkis", other.c_str()};
    // The new command line names b.txt. If a later paint read it again, both the file and the flag
    // would change.
    AfxSetCommandLine(2, argv);
    d.dlg.m_bFileChanged = FALSE;
    d.Repaint();
    QCOMPARE(Q(d.dlg.m_strFile), QString::fromStdString(folder.File("a.txt")));
    QCOMPARE(d.dlg.m_bFileChanged, FALSE);
}

ZV_GUI_SUITE(TestStartupArgument);
#include "test_startup.moc"
