// The few system services the program asks for, in the shape its code uses.
#pragma once

#include "CString.h"

#include <cstdint>

typedef uint32_t DWORD;

// Milliseconds since boot; wraps like the Windows call.
DWORD GetTickCount();
// Environment lookup with the name matched case-insensitively, as Windows
// does ("temp" finds TEMP). Returns the length, 0 when not set.
DWORD GetEnvironmentVariableA(const char* pszName, char* pBuffer, DWORD nSize);
// The temporary folder: "temp" (any case), then TMPDIR, then /tmp.
CString AfxGetTempFolder();

// The command line rebuilt from argv as a Windows shell writes it: the
// program's full path in quotes, then each argument, quoted when it holds a blank.
void AfxSetCommandLine(int argc, const char* const* argv);
const char* GetCommandLineA();
// The resolved path of the running executable; returns its length.
DWORD GetModuleFileNameA(void* hModule, char* pFileName, DWORD nSize);
CString AfxGetModuleFileName();
// True when the path (links followed) is the running program's own file, or
// the window's or the command line's executable beside it
// ("zandrovelkis", "zandrovelkis-cli"): compared by device and inode, so
// "./name", a link or a second hard link are all recognised.
bool AfxIsProgramFile(const CString& strPath);
