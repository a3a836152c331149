// Resource identifiers of the program: templates, controls, strings, icon and
// the About command.
#pragma once

#include "WinDef.h"

inline constexpr UINT IDM_ABOUTBOX = 0x0010;
// Template 100 is the About box and 102 the main window. String 101 holds the About menu text and
// 128 the icon; ZvLoadResources registers all of them.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_ZANDROVELKIS_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;

inline constexpr int IDC_FILE_PATH = 1000;
inline constexpr int IDC_BROWSE = 1001;
inline constexpr int IDC_MODE_PARTIAL = 1002;
inline constexpr int IDC_MODE_FULL = 1003;
inline constexpr int IDC_PASSWORD = 1004;
inline constexpr int IDC_MASK_TOGGLE = 1005;
inline constexpr int IDC_MODE_HINT = 1006;
inline constexpr int IDC_MAX_LAYERS = 1008;
inline constexpr int IDC_MAX_LAYERS_SPIN = 1009;
inline constexpr int IDC_PURPOSE_ENCRYPT = 1010;
inline constexpr int IDC_PURPOSE_DECRYPT = 1011;
inline constexpr int IDC_STATUS = 1012;
// Shared by the ten labels, group boxes and About texts that need no id of their own, so it cannot
// single out any one of them.
inline constexpr int IDC_STATIC = -1;
