// Dialog templates and icons, the resources a dialog is built from. The
// program's resource table registers them once; dialogs look them up by id.
#pragma once

#include "WinUser.h"

#include <string>
#include <vector>

// One control of a template. Coordinates are dialog units.
struct CDialogItemTemplate {
    const char* pszClass; // "EDIT", "BUTTON", "STATIC" or "msctls_updown32"
    const char* pszText;  // UTF-8; "#n" names icon n for an SS_ICON static
    int nID;              // -1 when the control has none
    int x, y, cx, cy;
    DWORD dwStyle;
};

struct CDialogTemplate {
    UINT nID;
    const char* pszCaption;
    const char* pszFaceName;
    int nPointSize;
    int cx, cy; // client size in dialog units
    DWORD dwStyle;
    DWORD dwExStyle;
    std::vector<CDialogItemTemplate> items;
};

void AfxRegisterDialogTemplate(const CDialogTemplate& tmpl);
const CDialogTemplate* AfxFindDialogTemplate(UINT nID);

// An icon resource: image files of one picture in several sizes.
void AfxRegisterIcon(UINT nID, std::vector<std::string> files);
const std::vector<std::string>* AfxFindIcon(UINT nID);
