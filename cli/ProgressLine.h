// The one-line progress of a file on a terminal: percentage, bytes, rate and
// time left, redrawn in place on the error stream, for work that lasts.
#pragma once

#include "CString.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

class CProgressLine {
public:
    // Draws nothing unless the stream is a terminal and bEnabled.
    CProgressLine(FILE* pStream, const CString& strFile, bool bEnabled);
    ~CProgressLine() { Clear(); }
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    void Update(std::uint64_t nDone, std::uint64_t nTotal);
    // Takes the line away again, so the result line is written on a clean one.
    void Clear();

    // The text for a state of the work, cut to nWidth columns (a test seam).
    static std::string Format(const std::string& strName, std::uint64_t nDone,
                              std::uint64_t nTotal, double dSeconds, int nWidth);

private:
    FILE* m_pStream;
    std::string m_strName;
    bool m_bEnabled;
    bool m_bShown = false;
    std::chrono::steady_clock::time_point m_start;
};
