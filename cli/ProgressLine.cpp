/*
 * Draws a file's progress as one line on a terminal stream, redrawn in place by each Update and
 * erased by Clear or the destructor. Update decides whether to draw, asks the terminal for its
 * width and hands it to Format, which builds the name, an optional bar and the figures. Columns
 * measures UTF-8 text in terminal columns so that Format can cut the figures to fit and CutName
 * can shorten the name.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <string>
#include <vector>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Only work longer than this gets a line: a small file's run stays quiet.
constexpr double kShowAfterSeconds = 0.5;

std::string Size(double dBytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int i = 0;
    // Divides by 1024 at most four times: 500 gives "500 B", 1536 gives "1.5 KiB", and anything
    // from 1024 TiB up stays in TiB.
    while (dBytes >= 1024 && i < 4) {
        dBytes /= 1024;
        ++i;
    }
    char sz[32];
    std::snprintf(sz, sizeof sz, i == 0 ? "%.0f %s" : "%.1f %s", dBytes, kUnits[i]);
    return sz;
}

// Display columns of UTF-8 text, whatever the locale: a wide (CJK)
// character takes two.
int Columns(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte. A stray continuation byte counts as a
        // character of its own, and a sequence cut short by the end of the text is decoded from
        // the bytes that are there.
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        const bool bWide = cp >= 0x1100 &&
                           (cp <= 0x115F || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                            (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                            (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                            (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD));
        n += bWide ? 2 : 1;
    }
    return n;
}

// The name cut from the left, with "…" in front, to at most nColumns.
std::string CutName(const std::string& name, int nColumns) {
    if (Columns(name) <= nColumns)
        return name;
    // Drops leading characters one at a time, never starting inside a multi-byte sequence, and
    // returns the first (longest) tail that fits after the ellipsis, which takes one column.
    for (size_t from = 1; from < name.size(); ++from) {
        if ((static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            continue; // inside a character
        std::string cut = "…" + name.substr(from);
        if (Columns(cut) <= nColumns)
            return cut;
    }
    // Nothing fits when nColumns is below 2, because every cut keeps at least one character after
    // the ellipsis.
    return std::string();
}
} // namespace

// The clock starts here, so the half-second delay counts from when the line is made, not from the
// first Update.
CProgressLine::CProgressLine(FILE* pStream, const CString& strFile, bool bEnabled)
    : m_pStream(pStream), m_strName(strFile.Str()),
      m_bEnabled(bEnabled && pStream && ::isatty(::fileno(pStream))),
      m_start(std::chrono::steady_clock::now()) {}

std::string CProgressLine::Format(const std::string& strName, std::uint64_t nDone,
                                  std::uint64_t nTotal, double dSeconds, int nWidth) {
    // A total of zero counts as done: it shows 100% and no time left.
    const int nPercent = nTotal ? static_cast<int>(nDone * 100 / nTotal) : 100;
    const double dRate = dSeconds > 0 ? static_cast<double>(nDone) / dSeconds : 0;
    // Most telling first; a narrow terminal loses the last ones.
    std::vector<std::string> parts{
        " " + std::to_string(nPercent) + "%",
        "  " + Size(static_cast<double>(nDone)) + " / " + Size(static_cast<double>(nTotal)),
        "  " + Size(dRate) + "/s"};
    // Time left is shown only while there is a rate and work remains, rounded to whole seconds: 1
    // MiB left at 512 KiB/s gives 0:02.
    if (dRate > 0 && nDone < nTotal) {
        const long nLeft = static_cast<long>(static_cast<double>(nTotal - nDone) / dRate + 0.5);
        char sz[48];
        std::snprintf(sz, sizeof sz, "  剩余 %ld:%02ld", nLeft / 60, nLeft % 60);
        parts.push_back(sz);
    }
    std::string tail;
    for (const std::string& part : parts)
        tail += part;
    // Figures are dropped from the end until the tail fits, but the percentage always stays, even
    // when it alone is too wide.
    while (parts.size() > 1 && Columns(tail) > nWidth) {
        parts.pop_back();
        tail.clear();
        for (const std::string& part : parts)
            tail += part;
    }
    // A bar of the columns left, at least 10 wide, else none.
    const int nRoom = nWidth - Columns(tail) - 1;
    // At most half of the room goes to the name. With width 79 and 47 columns of figures, nRoom is
    // 31, so a 10-column name stays whole and the bar gets 31 - 10 - 3 = 18 columns; the 3 cover "
    // [" and "]".
    const int nNameCols = std::min(Columns(strName), std::max(0, nRoom / 2));
    const std::string name = CutName(strName, nNameCols);
    const int nBar = nRoom - Columns(name) - 3;
    std::string line = name;
    if (nBar >= 10) {
        // Filled columns round down: 18 columns at 99% fill 17.
        const int nFilled = static_cast<int>(static_cast<std::uint64_t>(nBar) * nPercent / 100);
        line += " [" + std::string(static_cast<size_t>(nFilled), '#') +
                std::string(static_cast<size_t>(nBar - nFilled), '-') + "]";
    }
    line += tail;
    return line;
}

void CProgressLine::Update(std::uint64_t nDone, std::uint64_t nTotal) {
    if (!m_bEnabled)
        return;
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    // The first draw waits half a second and is skipped if the work is already done; once the line
    // is shown, every Update redraws it, including the last one.
    if (!m_bShown && (dSeconds < kShowAfterSeconds || nDone >= nTotal))
        return;
    struct winsize ws {};
    // The width comes from the terminal, or is 80 when it cannot be asked. One column less is
    // passed to Format.
    const int nWidth =
        ::ioctl(::fileno(m_pStream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    // The carriage return goes back to the start of the line and ESC [K erases the rest, so a
    // shorter line leaves nothing of the longer one behind it.
    std::fprintf(m_pStream, "\r\033[K%s",
                 Format(m_strName, nDone, nTotal, dSeconds, nWidth - 1).c_str());
    std::fflush(m_pStream);
    m_bShown = true;
}

void CProgressLine::Clear() {
    // Clearing m_bShown keeps the destructor from erasing a second time and makes the next Update
    // wait for the first-draw rule again.
    if (!m_bShown)
        return;
    std::fputs("\r\033[K", m_pStream);
    std::fflush(m_pStream);
    m_bShown = false;
}
