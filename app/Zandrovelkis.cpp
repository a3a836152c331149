#include "Zandrovelkis.h"

#include "FaultInjection.h"
#include "SystemCalls.h"
#include "ZandrovelkisDlg.h"

#include <QApplication>
#include <cstdlib>

CZandrovelkisApp theApp;

CZandrovelkisApp::CZandrovelkisApp() : CWinApp(nullptr) {}

BOOL CZandrovelkisApp::InitInstance() {
    Enable3dControlsStatic();

    CZandrovelkisDlg dlg;
    m_pMainWnd = &dlg;
    // OK never ends the dialog; Cancel, Escape or the close box do, and with it the program.
    const INT_PTR nResponse = dlg.DoModal();
    (void)nResponse;
    return FALSE;
}

int main(int argc, char** argv) {
    // A file dropped on the icon, or opened with the program, arrives as the
    // last argument (the desktop entry's %f); the dialog reads it from the
    // command line rebuilt here.
    AfxSetCommandLine(argc, argv);
    // The end-to-end tests' slowed engine: only ever a pause between pieces.
    if (const char* pszSlow = std::getenv("ZV_TEST_SLOW_PIECES_MS"))
        AfxSetSlowPieces(std::atoi(pszSlow));
    CWinApp::PrepareLocale();
    QApplication app(argc, argv);
    theApp.InitApplication();
    theApp.InitInstance();
    return 0;
}
