// The handful of Windows-shaped scalar names and message-box values the
// program's code speaks in.
#pragma once

#include <cstdint>

typedef unsigned int UINT;
typedef int BOOL;
typedef unsigned char BYTE;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Message-box buttons, icons and answers.
enum : UINT {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SYSTEMMODAL = 0x1000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
