/*
 * Implements the CString members that need more than std::string: printf-style formatting, lookup
 * in a process-wide table that maps ids to text, and a clear that wipes the bytes first.
 */
#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

// Measures first, then writes. A vsnprintf into a null buffer returns the needed length, and the
// va_list is copied because one cannot be walked twice. For example, "%d-%s" with 42 and "ab"
// gives n = 5, a 6-byte buffer, and 5 bytes kept. A negative n, meaning a format error, leaves the
// string empty.
void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        m_str.clear();
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), pszFormat, args);
    va_end(args);
    m_str.assign(buf.data(), static_cast<size_t>(n));
}

namespace {
// A function-local static exists before its first use whatever the static initialization order;
// setting an id that is already there replaces its text.
std::map<UINT, std::string>& StringTable() {
    static std::map<UINT, std::string> table;
    return table;
}
} // namespace

void AfxSetResourceString(UINT nID, const char* pszText) {
    StringTable()[nID] = pszText;
}

BOOL CString::LoadString(UINT nID) {
    auto& table = StringTable();
    auto it = table.find(nID);
    if (it == table.end()) {
        m_str.clear();
        return FALSE;
    }
    m_str = it->second;
    return TRUE;
}

// explicit_bzero is not removed by the optimizer, unlike a plain memset of memory about to be
// freed.
void CString::SecureEmpty() {
    if (!m_str.empty())
        ::explicit_bzero(m_str.data(), m_str.size());
    m_str.clear();
}
