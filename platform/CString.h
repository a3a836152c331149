// A byte string in the shape the system's code expects: lengths count bytes,
// any byte (zero included) may be held, and text is in the password's code
// page (GBK) or the file system's (UTF-8) as the caller decides.
#pragma once

#include "WinDef.h"

#include <cstddef>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    CString(const char* pch, int nLength) : m_str(pch, static_cast<size_t>(nLength)) {}
    CString(std::string str) : m_str(std::move(str)) {}
    CString(std::string_view sv) : m_str(sv) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // Overwrites the bytes before letting them go: for passwords.
    void SecureEmpty();
    char GetAt(int nIndex) const { return m_str.at(static_cast<size_t>(nIndex)); }
    void SetAt(int nIndex, char ch) { m_str.at(static_cast<size_t>(nIndex)) = ch; }

    // printf-style; the result replaces the string.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Looks the id up in the program's string table; false (and empty) when absent.
    BOOL LoadString(UINT nID);

    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }
    std::string_view View() const { return m_str; }

    CString& operator+=(const CString& rhs) {
        m_str += rhs.m_str;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) {
        return CString(a.m_str + b.m_str);
    }
    friend CString operator+(const CString& a, const char* b) { return a + CString(b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a) + b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

private:
    std::string m_str;
};

// The program's string table, filled by whoever owns the resources.
void AfxSetResourceString(UINT nID, const char* pszText);
