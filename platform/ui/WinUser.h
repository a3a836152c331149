// The window messages, notification codes, styles and handles that the
// dialog code speaks in. Values are Windows' own, so templates read as they
// would in a resource script.
#pragma once

#include "WinDef.h"

#include <cstdint>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;

struct RECT {
    int left, top, right, bottom;
};

// Opaque handles; only the window layer knows what stands behind them.
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HDROP__;
typedef HDROP__* HDROP;

constexpr WPARAM MAKEWPARAM(UINT nLow, UINT nHigh) {
    return static_cast<WPARAM>((nLow & 0xFFFFu) | ((nHigh & 0xFFFFu) << 16));
}
constexpr UINT LOWORD(WPARAM w) {
    return static_cast<UINT>(w & 0xFFFFu);
}
constexpr UINT HIWORD(WPARAM w) {
    return static_cast<UINT>((w >> 16) & 0xFFFFu);
}

enum : UINT {
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_HELP = 0x0053,
    WM_DROPFILES = 0x0233,
};
enum : UINT { BN_CLICKED = 0, EN_CHANGE = 0x0300 };
enum : UINT { SC_CLOSE = 0xF060 };
enum : UINT { MF_STRING = 0x0000, MF_SEPARATOR = 0x0800 };

// Window and dialog styles.
enum : DWORD {
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_SYSMENU = 0x00080000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    DS_SETFONT = 0x0040,
    DS_MODALFRAME = 0x0080,
};
enum : DWORD { WS_EX_ACCEPTFILES = 0x00000010, WS_EX_APPWINDOW = 0x00040000 };
// Control styles.
enum : DWORD {
    ES_LEFT = 0x0000,
    ES_PASSWORD = 0x0020,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800
};
enum : DWORD {
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_GROUPBOX = 0x0007,
    BS_AUTORADIOBUTTON = 0x0009,
    BS_TYPEMASK = 0x000F,
};
enum : DWORD { SS_LEFT = 0x0000, SS_ICON = 0x0003, SS_TYPEMASK = 0x001F, SS_NOPREFIX = 0x0080 };
enum : DWORD {
    UDS_SETBUDDYINT = 0x0002,
    UDS_ALIGNRIGHT = 0x0004,
    UDS_AUTOBUDDY = 0x0010,
    UDS_ARROWKEYS = 0x0020,
};

// What F1 sends: the window that asks for help.
struct HELPINFO {
    int iCtrlId; // the control with the focus, 0 for the window itself
};

// Code pages for text that crosses into a control.
enum : UINT { CP_ACP = 0, CP_UTF8 = 65001 };

// The shell's drop handle: the names of the files dropped, in the file
// system's bytes.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, char* pszFile, UINT cch);
void DragFinish(HDROP hDrop);
