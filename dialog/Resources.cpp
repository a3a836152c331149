/*
 * Builds the main window and the About box as dialog templates in code, then registers them with
 * the window icon and the About menu text. ZvLoadResources does this once per process, guarded by
 * a static flag, so every dialog can call it before it is made without registering anything twice.
 * Each template entry gives a control's class, text, id, position, size and style.
 */
#include "Resources.h"

#include "CString.h"
#include "DialogTemplate.h"
#include "DialogText.h"
#include "Messages.h"
#include "Resource.h"

#include <QtGlobal>

namespace {
// Every control is a visible child; each entry adds its own styles to this.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

CDialogTemplate MainDialog() {
    // The spin control's UDS_AUTOBUDDY pairs it with the control just before it in the list, the
    // read-only layers edit, and UDS_SETBUDDYINT writes its position there as a number, so the two
    // must stay adjacent. WS_GROUP starts the purpose pair and the mode pair as separate radio
    // groups.
    return CDialogTemplate{
        IDD_ZANDROVELKIS_DIALOG,
        ZvText::kTitle,
        "宋体",
        12,
        172,
        162,
        DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
        WS_EX_ACCEPTFILES | WS_EX_APPWINDOW,
        {
            {"EDIT", "", IDC_FILE_PATH, 29, 8, 113, 12,
             kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
            {"BUTTON", "浏览", IDC_BROWSE, 143, 8, 22, 12, kChild | BS_PUSHBUTTON | WS_TABSTOP},
            {"EDIT", "", IDC_PASSWORD, 29, 27, 113, 12,
             kChild | ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
            {"BUTTON", ZvDlgText::kMaskHidden, IDC_MASK_TOGGLE, 143, 27, 22, 12,
             kChild | BS_PUSHBUTTON | WS_TABSTOP},
            {"EDIT", "", IDC_MAX_LAYERS, 141, 44, 15, 12,
             kChild | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP},
            {"msctls_updown32", "Spin1", IDC_MAX_LAYERS_SPIN, 156, 44, 9, 12,
             kChild | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
            {"BUTTON", "加密", IDC_PURPOSE_ENCRYPT, 43, 68, 32, 10,
             kChild | BS_AUTORADIOBUTTON | WS_GROUP},
            {"BUTTON", "解密", IDC_PURPOSE_DECRYPT, 111, 68, 32, 10, kChild | BS_AUTORADIOBUTTON},
            {"BUTTON", "部分操作", IDC_MODE_PARTIAL, 16, 101, 41, 10,
             kChild | BS_AUTORADIOBUTTON | WS_GROUP},
            {"BUTTON", "全部操作", IDC_MODE_FULL, 16, 120, 41, 10, kChild | BS_AUTORADIOBUTTON},
            {"BUTTON", "确定", IDOK, 20, 141, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
            {"BUTTON", "取消", IDCANCEL, 101, 141, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
            {"STATIC", "文件:", IDC_STATIC, 8, 10, 20, 9, kChild | SS_LEFT | WS_GROUP},
            {"BUTTON", "操作方式", IDC_STATIC, 7, 85, 59, 52, kChild | BS_GROUPBOX},
            {"STATIC", ZvDlgText::kHintPartial, IDC_MODE_HINT, 69, 88, 96, 48,
             kChild | SS_LEFT | WS_GROUP},
            {"STATIC", "密码:", IDC_STATIC, 7, 29, 20, 9, kChild | SS_LEFT | WS_GROUP},
            {"STATIC", ZvText::kStatusNone, IDC_STATUS, 9, 46, 61, 8, kChild | SS_LEFT | WS_GROUP},
            {"STATIC", ZvText::kMaxLayersLabel, IDC_STATIC, 71, 46, 69, 8,
             kChild | SS_LEFT | WS_GROUP},
            {"BUTTON", "操作目的", IDC_STATIC, 7, 59, 158, 23, kChild | BS_GROUPBOX},
        },
    };
}

// The icon static's text "#128" names icon resource 128 by number. The help text is split across
// two statics stacked to read as one: the first starts at 35 and is 88 high, and the second starts
// at 35 + 88 = 123.
CDialogTemplate AboutBox() {
    return CDialogTemplate{
        IDD_ABOUTBOX,
        ZvDlgText::kAboutCaption,
        "宋体",
        9,
        224,
        180,
        DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        {
            {"STATIC", "#128", IDC_STATIC, 9, 9, 21, 21, kChild | SS_ICON},
            {"STATIC", ZvDlgText::kAboutVersion, IDC_STATIC, 40, 10, 119, 8,
             kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
            {"STATIC", ZvDlgText::kAboutRights, IDC_STATIC, 40, 23, 72, 8,
             kChild | SS_LEFT | WS_GROUP},
            {"BUTTON", "确定", IDOK, 145, 16, 50, 14,
             kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
            {"STATIC", ZvDlgText::kAboutHelp1, IDC_STATIC, 7, 35, 210, 88,
             kChild | SS_LEFT | WS_GROUP},
            {"STATIC", ZvDlgText::kAboutHelp2, IDC_STATIC, 7, 123, 210, 49,
             kChild | SS_LEFT | WS_GROUP},
        },
    };
}
} // namespace

void ZvLoadResources() {
    // Later calls return at once, so every dialog constructor may call this.
    static bool bLoaded = false;
    if (bLoaded)
        return;
    bLoaded = true;
    // The icon's images are compiled in from res/ (zandrovelkis.qrc).
    Q_INIT_RESOURCE(zandrovelkis);
    AfxRegisterIcon(IDR_MAINFRAME,
                    {":/icons/zandrovelkis-16.png", ":/icons/zandrovelkis-32.png",
                     ":/icons/zandrovelkis-48.png", ":/icons/zandrovelkis-64.png",
                     ":/icons/zandrovelkis-128.png", ":/icons/zandrovelkis-256.png"});
    // CAboutDlg hands IDD_ABOUTBOX to CDialog, so this registration must come before that box is
    // made, which its constructor ensures.
    AfxRegisterDialogTemplate(MainDialog());
    AfxRegisterDialogTemplate(AboutBox());
    AfxSetResourceString(IDS_ABOUTBOX, ZvDlgText::kAboutMenu);
}
