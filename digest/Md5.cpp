#include "Md5.h"

#include <cmath>
#include <cstring>
#include <memory>

CMd5::CMd5() {
    static const int32_t kShifts[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    for (int i = 0; i < 64; ++i) {
        m_rotations[i] = kShifts[i / 16][i % 4];
        double x = std::sin(static_cast<double>(i + 1));
        if (x < 0)
            x = -x;
        m_sines[i] = static_cast<uint32_t>(static_cast<uint64_t>(x * std::pow(2.0, 32.0)));
    }
}

void CMd5::PadMessage(const unsigned char* pData, size_t nLength) {
    const uint64_t r = nLength % 64;
    m_nPaddedLength = (nLength / 64 + (r <= 55 ? 1 : 2)) * 64;
    m_pBuffer = new unsigned char[m_nPaddedLength];
    if (nLength)
        std::memcpy(m_pBuffer, pData, nLength);
    m_pBuffer[nLength] = 0x80;
    std::memset(m_pBuffer + nLength + 1, 0, m_nPaddedLength - nLength - 1);
    const uint64_t bits = static_cast<uint64_t>(nLength) * 8;
    for (int i = 0; i < 8; ++i)
        m_pBuffer[m_nPaddedLength - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
}

CString CMd5::HexDigest(const CString& str) {
    return HexDigest(str.GetString(), static_cast<size_t>(str.GetLength()));
}

CString CMd5::HexDigest(const void* pData, size_t nLength) {
    PadMessage(static_cast<const unsigned char*>(pData), nLength);
    // Released on every way out, an exception included.
    std::unique_ptr<unsigned char[]> owner(m_pBuffer);

    m_a = 0x67452301;
    m_b = 0xefcdab89;
    m_c = 0x98badcfe;
    m_d = 0x10325476;
    for (uint64_t off = 0; off < m_nPaddedLength; off += 64) {
        const unsigned char* p = m_pBuffer + off;
        for (int w = 0; w < 16; ++w)
            m_block[w] = static_cast<uint32_t>(p[4 * w]) |
                         static_cast<uint32_t>(p[4 * w + 1]) << 8 |
                         static_cast<uint32_t>(p[4 * w + 2]) << 16 |
                         static_cast<uint32_t>(p[4 * w + 3]) << 24;
        uint32_t a = m_a, b = m_b, c = m_c, d = m_d;
        // One loop per round, so the round function is not chosen at every step.
        auto step = [&](int i, uint32_t f, int g) {
            const uint32_t t = a + f + m_sines[i] + m_block[g];
            a = d;
            d = c;
            c = b;
            b = b + RotateLeft(t, m_rotations[i]);
        };
        for (int i = 0; i < 16; ++i)
            step(i, (b & c) | (~b & d), i);
        for (int i = 16; i < 32; ++i)
            step(i, (b & d) | (c & ~d), (5 * i + 1) % 16);
        for (int i = 32; i < 48; ++i)
            step(i, b ^ c ^ d, (3 * i + 5) % 16);
        for (int i = 48; i < 64; ++i)
            step(i, c ^ (b | ~d), (7 * i) % 16);
        m_a += a;
        m_b += b;
        m_c += c;
        m_d += d;
    }
    // The message is often a password: leave none of it in freed memory.
    ::explicit_bzero(m_pBuffer, m_nPaddedLength);
    owner.reset();
    m_pBuffer = nullptr;

    static const char kHex[] = "0123456789abcdef";
    char out[32];
    const uint32_t words[4] = {m_a, m_b, m_c, m_d};
    for (int w = 0; w < 4; ++w)
        for (int byte = 0; byte < 4; ++byte) {
            const unsigned v = (words[w] >> (8 * byte)) & 0xff;
            out[w * 8 + byte * 2] = kHex[v >> 4];
            out[w * 8 + byte * 2 + 1] = kHex[v & 15];
        }
    return CString(out, 32);
}
