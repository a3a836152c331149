/*
 * Gives the window tests a shown main dialog, event pumping, synthetic typing, waiting for modal
 * windows, hand-built protected files and a registry of QTest suites. CShownDialog puts the
 * program path and the test's arguments on the command line, turns on the message-box seam, then
 * creates the dialog and waits for its first paint; its setters and clicks each end with Pump so
 * their queued work finishes before the test checks anything. Suites register during static
 * initialization, and RunSuites later runs one by name or all of them.
 */
#include "GuiFixture.h"

#include "CSpinButtonCtrl.h"
#include "SystemCalls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

void Pump() {
    // Five rounds of posting and processing, so work that a handler posts in one round still runs
    // in a later round, up to five levels deep.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

std::string ModulePath() {
    return AfxGetModuleFileName().Str();
}

CShownDialog::CShownDialog(const std::vector<std::string>& args) {
    // The program's own path comes first, as argv[0] would, and the test's arguments follow it.
    std::vector<std::string> argv = {ModulePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<const char*> pointers;
    for (const std::string& a : argv)
        pointers.push_back(a.c_str());
    AfxSetCommandLine(static_cast<int>(pointers.size()), pointers.data());

    // The seam is on and the main window is set before Create, so any box raised while the dialog
    // is created is already answered.
    CMessageBoxSeam::Activate();
    AfxGetApp()->m_pMainWnd = &dlg;
    dlg.Create();
    // Waits up to 5000 ms; on timeout it only warns and carries on.
    if (!QTest::qWaitFor([this] { return !dlg.m_bFirstPaint; }, 5000))
        qWarning("the dialog was never painted");
    Pump();
}

// Undoes the constructor's steps in reverse order.
CShownDialog::~CShownDialog() {
    dlg.DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
    CMessageBoxSeam::Deactivate();
}

int CShownDialog::SpinLower() const {
    int nLower = 0, nUpper = 0;
    dlg.m_spin.GetRange(nLower, nUpper);
    return nLower;
}

void CShownDialog::SetPath(const std::string& path) {
    Edit(IDC_FILE_PATH)->setText(QString::fromStdString(path));
    Pump();
}

void CShownDialog::SetPassword(const QString& password) {
    Edit(IDC_PASSWORD)->setText(password);
    Pump();
}

void CShownDialog::Click(int nID) {
    Button(nID)->click();
    Pump();
}

void CShownDialog::Repaint() {
    Window()->repaint();
    Pump();
}

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    auto* pTimer = new QTimer;
    // The try count is shared so every copy of the lambda sees the same number: 500 tries at 10 ms
    // gives up after about five seconds.
    auto nTries = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, nTries, find, act] {
        QWidget* pWidget = find();
        if (!pWidget && ++*nTries < 500)
            return;
        pTimer->stop();
        // The timer has no parent, so deleteLater is what frees it, once control is back in the
        // event loop.
        pTimer->deleteLater();
        if (!pWidget) {
            // Whatever loop the test waits in must still end.
            qWarning("the awaited window never showed");
            for (QWidget* p : QApplication::topLevelWidgets())
                if (p->isVisible() && p->isModal())
                    p->close();
            if (QWidget* p = QApplication::activePopupWidget())
                p->close();
            return;
        }
        act(pWidget);
    });
    pTimer->start(10);
}

void Type(QWidget* pWidget, const QString& text) {
    for (QChar ch : text) {
        // Key code 0, with the character carried only as event text, so characters beyond Latin-1
        // reach the widget unchanged.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(pWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(pWidget, &release);
    }
    Pump();
}

QWidget* ActiveModal() {
    QWidget* p = QApplication::activeModalWidget();
    return p && p->isVisible() ? p : nullptr;
}

QWidget* ActivePopup() {
    if (QWidget* p = QApplication::activePopupWidget(); p && p->isVisible())
        return p;
    // Falls back to any visible top-level window whose type is Qt::Popup.
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p->isVisible() && (p->windowFlags() & Qt::WindowType_Mask) == Qt::Popup)
            return p;
    return nullptr;
}

QString Q(const char* pszUtf8) {
    return QString::fromUtf8(pszUtf8);
}
QString Q(const CString& str) {
    return QString::fromUtf8(str.GetString(), str.GetLength());
}

Bytes ProtectedBytes(const Bytes& body, int nLayers, int nMaxLayers, unsigned char k) {
    Bytes out = body;
    // Each layer adds 32 filler bytes cycling through 'a' to 'f', starting one letter further for
    // each layer: layer 0 gives "abcdef…", layer 1 gives "bcdefa…".
    for (int i = 0; i < nLayers; ++i)
        for (int c = 0; c < 32; ++c)
            out.push_back(static_cast<unsigned char>('a' + (i + c) % 6) ^ k);
    for (int i = 0; i < nLayers; ++i)
        out.push_back(0 ^ k);
    // The literal has 16 characters plus its terminator; only bytes 0 to 15 are appended. With
    // nLayers 1, the loops add 32 + 1 + 16 = 49 bytes.
    unsigned char header[17] = "000ZANDROVELKIS0";
    header[0] = static_cast<unsigned char>(nLayers);
    header[1] = static_cast<unsigned char>(nMaxLayers);
    header[2] = 0xDF;
    header[15] = 0xDF;
    for (int i = 0; i < 16; ++i)
        out.push_back(header[i] ^ k);
    return out;
}

namespace {
std::vector<std::pair<std::string, std::function<std::unique_ptr<QObject>()>>>& Suites() {
    // A function-local static exists before first use, so registrars in other files may add to it
    // during static initialization in any order.
    static std::vector<std::pair<std::string, std::function<std::unique_ptr<QObject>()>>> suites;
    return suites;
}
} // namespace

CSuiteRegistrar::CSuiteRegistrar(const char* pszName,
                                 std::function<std::unique_ptr<QObject>()> make) {
    Suites().emplace_back(pszName, std::move(make));
}

int RunSuites(int argc, char** argv) {
    // zv_gui_tests [Suite [QTest options...]]
    const std::string wanted = argc > 1 ? argv[1] : "";
    std::vector<char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    int nFailed = 0;
    bool bFound = false;
    for (auto& [name, make] : Suites()) {
        if (!wanted.empty() && wanted != name)
            continue;
        bFound = true;
        std::unique_ptr<QObject> suite = make();
        nFailed += QTest::qExec(suite.get(), static_cast<int>(rest.size()), rest.data());
    }
    // Sums the QTest failure counts; a name that matches no suite returns 1, and with no name
    // every suite runs.
    return bFound ? nFailed : 1;
}
