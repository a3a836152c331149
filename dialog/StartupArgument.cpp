/*
 * Takes the file to open at start-up from the raw command line: its last argument, quoted or not,
 * unless that argument is the program's own path.
 */
#include "StartupArgument.h"

#include <string_view>

std::optional<CString> ExtractLastArgument(const char* pszCommandLine) {
    std::string_view line = pszCommandLine ? pszCommandLine : "";
    // Only blanks are trimmed; a tab is an ordinary character.
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    const size_t n = line.size();
    if (n == 0)
        return CString();

    // The last blank, and the last quote with at least one character after it.
    size_t nBlank = std::string_view::npos;
    size_t nQuote = std::string_view::npos;
    for (size_t i = 0; i < n; ++i) {
        if (line[i] == ' ')
            nBlank = i;
        if (line[i] == '"' && i + 1 < n)
            nQuote = i;
    }
    size_t nStart = 0;
    size_t nEnd = n;
    // Ends in a quote: the text between the last quote that has something after it and the final
    // quote. For `app "a b.txt"` that gives `a b.txt`; `""` gives an empty string, and a line with
    // one quote, at its end, gives none.
    if (line[n - 1] == '"') {
        if (nQuote == std::string_view::npos)
            return std::nullopt;
        nStart = nQuote + 1;
        nEnd = n - 1;
    } else {
        // With no blank the line is a single word, the program alone, so there is no argument.
        if (nBlank == std::string_view::npos)
            return std::nullopt;
        nStart = nBlank + 1;
    }
    if (nStart >= nEnd)
        return CString();
    return CString(line.substr(nStart, nEnd - nStart));
}

bool SelectStartupFile(const char* pszCommandLine, const char* pszModule, CString& rFile) {
    const std::optional<CString> argument = ExtractLastArgument(pszCommandLine);
    // No argument, or one equal to the module path, selects nothing and leaves rFile untouched.
    if (!argument || *argument == CString(pszModule ? pszModule : ""))
        return false;
    rFile = *argument;
    return true;
}
