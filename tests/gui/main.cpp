// The window tests: one program, one suite per ctest entry.
#include "CWinApp.h"

#include <QApplication>

int RunSuites(int argc, char** argv);

int main(int argc, char** argv) {
    CWinApp::PrepareLocale(); // as the program does
    QApplication app(argc, argv);
    // A null name: the title is this program's file name, as for the real one.
    CWinApp theApp(nullptr);
    theApp.InitApplication();
    theApp.Enable3dControlsStatic();
    return RunSuites(argc, argv);
}
