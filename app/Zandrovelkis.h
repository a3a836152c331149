// The application: it runs the main dialog, and the program ends with it.
#pragma once

#include "AfxWin.h"

class CZandrovelkisApp : public CWinApp {
public:
    CZandrovelkisApp();

    BOOL InitInstance() override;
};

extern CZandrovelkisApp theApp;
