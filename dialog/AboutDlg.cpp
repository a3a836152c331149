/*
 * Registers the program's resources on construction; the box handles no messages of its own.
 */
#include "AboutDlg.h"

#include "Resources.h"

CAboutDlg::CAboutDlg() : CDialog(IDD) {
    ZvLoadResources();
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

// clang-format off
BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
// clang-format on
