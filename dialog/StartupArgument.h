// The file a command line names for the program, as the first paint takes
// it: the last blank-separated word of the line or, when the line ends with
// a quote, the text inside the last pair of quotes.
#pragma once

#include "CString.h"

#include <optional>

// The argument of a Windows-style command line. Empty for an empty line or
// an empty pair of quotes; no value when the line holds only the program's
// own name (no blank to start after, or a closing quote with no opening one).
std::optional<CString> ExtractLastArgument(const char* pszCommandLine);

// True when the line selects a file (rFile gets it); false when it names
// only the program, whose full path is pszModule (compared byte for byte).
bool SelectStartupFile(const char* pszCommandLine, const char* pszModule, CString& rFile);
