/*
 * Converts between UTF-8 and CP936 in one iconv call. The conversion counts as a success only if
 * all the input is consumed, nothing is converted irreversibly, and the final shift-state flush
 * succeeds. The output lands in a temporary buffer that is wiped afterwards, and the caller's
 * string changes only on success.
 */
#include "Encoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four bytes per input byte, plus 16, is enough for either direction; if the buffer ran out,
    // iconv would return -1 and the call would fail.
    std::vector<char> buf(in.size() * 4 + 16);
    char* pIn = const_cast<char*>(in.data());
    size_t nIn = in.size();
    char* pOut = buf.data();
    size_t nOut = buf.size();
    const size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    // -1 covers bytes that are invalid or have no form in the target code page, and a sequence cut
    // off at the end of the input.
    bool ok = r != static_cast<size_t>(-1) && nIn == 0;
    // Irreversible conversions count as failures: the bytes would not be the user's.
    if (ok && r > 0)
        ok = false;
    // The call with null input writes any closing shift sequence into the remaining space.
    if (ok && iconv(cd, nullptr, nullptr, &pOut, &nOut) == static_cast<size_t>(-1))
        ok = false;
    iconv_close(cd);
    if (ok)
        out.assign(buf.data(), static_cast<size_t>(pOut - buf.data()));
    // What is converted here is a password.
    ::explicit_bzero(buf.data(), buf.size());
    return ok;
}
} // namespace

bool AfxUtf8ToAnsi(std::string_view utf8, CString& rAnsi) {
    std::string out;
    if (!Convert("CP936", "UTF-8", utf8, out))
        return false;
    rAnsi = CString(std::move(out));
    return true;
}

bool AfxAnsiToUtf8(const CString& ansi, std::string& rUtf8) {
    return Convert("UTF-8", "CP936", ansi.View(), rUtf8);
}
