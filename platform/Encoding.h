// Conversion between the widgets' Unicode (UTF-8 here) and the code page in
// which passwords are hashed (GBK, code page 936), so a Chinese password opens
// files protected on Simplified-Chinese Windows.
#pragma once

#include "CString.h"

// False when a character has no GBK form; nothing is ever replaced.
bool AfxUtf8ToAnsi(std::string_view utf8, CString& rAnsi);
// False when the bytes are not valid GBK.
bool AfxAnsiToUtf8(const CString& ansi, std::string& rUtf8);
