#include "CWinApp.h"

#include "AfxIcon.h"
#include "SystemCalls.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <cstdlib>
#include <QTranslator>

namespace {
CWinApp* g_pApp = nullptr;

CString TitleFromModule() {
    std::string name = AfxGetModuleFileName().Str();
    if (auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return CString(name);
}
} // namespace

CWinApp::CWinApp(const char* pszAppName)
    : m_strAppName(pszAppName ? CString(pszAppName) : TitleFromModule()) {
    m_pszAppName = m_strAppName.GetString();
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::PrepareLocale() {
    // Qt reads the system locale from the environment once; the window
    // speaks Simplified Chinese only, so the file dialog's sizes and dates
    // should too. Where the C library lacks that locale it keeps "C", and
    // Qt its UTF-8 file names.
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
}

BOOL CWinApp::InitApplication() {
    // Templates ask for "宋体"; fontconfig knows no such family, so name the
    // faces that stand in for it, best first.
    QFont::insertSubstitutions(
        QStringLiteral("宋体"),
        {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
         QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")});
    // Message boxes and the file dialog speak the program's language.
    QApplication::setFont(QFont(QStringLiteral("宋体"), 9));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* pTranslator = new QTranslator(qApp);
    if (pTranslator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(pTranslator);
    QGuiApplication::setDesktopFileName(QStringLiteral("zandrovelkis"));
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return AfxLoadIconResource(nIDResource);
}

void CWinApp::Enable3dControlsStatic() {
    // Qt's Windows style is the bevelled look the templates were drawn for
    // (group boxes with their title on the frame, sunken edits) on any desktop.
    QStyle* pStyle = QStyleFactory::create(QStringLiteral("Windows"));
    if (!pStyle)
        pStyle = QStyleFactory::create(QStringLiteral("Fusion"));
    if (pStyle)
        QApplication::setStyle(pStyle);
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

CWnd* AfxGetMainWnd() {
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

const char* AfxGetAppTitle() {
    return g_pApp ? g_pApp->m_pszAppName : "";
}
