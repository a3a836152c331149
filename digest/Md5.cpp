#include "Md5.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

inline uint32_t LoadLittleEndian(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

// A byte value's two hex characters as they lie in memory, read as one 16-bit word.
constexpr std::array<uint16_t, 256> kHexPairs = [] {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<uint16_t, 256> pairs{};
    for (int v = 0; v < 256; ++v) {
        const uint16_t hi = static_cast<uint8_t>(kHex[v >> 4]);
        const uint16_t lo = static_cast<uint8_t>(kHex[v & 15]);
        pairs[v] = std::endian::native == std::endian::little ? hi | lo << 8 : hi << 8 | lo;
    }
    return pairs;
}();

// A state word's 8 hex characters (its low byte first), as they lie in memory.
inline uint64_t HexOfWord(uint32_t w) {
    const uint64_t p0 = kHexPairs[w & 0xff], p1 = kHexPairs[(w >> 8) & 0xff],
                   p2 = kHexPairs[(w >> 16) & 0xff], p3 = kHexPairs[w >> 24];
    if constexpr (std::endian::native == std::endian::little)
        return p0 | p1 << 16 | p2 << 32 | p3 << 48;
    else
        return p0 << 48 | p1 << 32 | p2 << 16 | p3;
}

// Step I of the 64: a = b + RotateLeft(a + f(b, c, d) + sine + word, amount).
// The round functions are written so that what comes from older steps (c, d,
// the word and the sine) is combined first and as little as possible waits
// for b, the value the step before has just produced. G's two halves never
// share a bit, so it is added in two parts instead of or-ed.
template <int I>
[[gnu::always_inline]] inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                        const unsigned char* pBlock, const uint32_t* pSines,
                                        const int32_t* pRotations) {
    // Each word is loaded where it is used: a wide copy of the block up front
    // would stall on the hex characters just stored into it.
    const auto x = [pBlock](int w) { return LoadLittleEndian(pBlock + 4 * w); };
    if constexpr (I < 16) {
        a += x(I) + pSines[I];
        a += d ^ (b & (c ^ d));
    } else if constexpr (I < 32) {
        a += x((5 * I + 1) % 16) + pSines[I] + (c & ~d);
        a += b & d;
    } else if constexpr (I < 48) {
        a += x((3 * I + 5) % 16) + pSines[I];
        a += b ^ (c ^ d);
    } else {
        a += x((7 * I) % 16) + pSines[I];
        a += c ^ (b | ~d);
    }
    a = CMd5::RotateLeft(a, pRotations[I]) + b;
}

// Steps I to 63; each step's result becomes the next one's b.
template <int I>
[[gnu::always_inline]] inline void Steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                         const unsigned char* pBlock, const uint32_t* pSines,
                                         const int32_t* pRotations) {
    if constexpr (I < 64) {
        Step<I>(a, b, c, d, pBlock, pSines, pRotations);
        Steps<I + 1>(d, a, b, c, pBlock, pSines, pRotations);
    }
}

} // namespace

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

// Inlined, so that the state stays in registers from one block to the next.
[[gnu::always_inline]] inline void CMd5::CompressBlock(uint32_t state[4],
                                                       const unsigned char* pBlock) const {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0>(a, b, c, d, pBlock, m_sines, m_rotations);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

CMd5::CChain::~CChain() {
    ::explicit_bzero(m_tail, sizeof m_tail);
    ::explicit_bzero(m_prefixState, sizeof m_prefixState);
}

void CMd5::StartChain(CChain& chain, const void* pPrefix, size_t nPrefix) const {
    const auto* p = static_cast<const unsigned char*>(pPrefix);
    uint32_t* state = chain.m_prefixState;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    // The prefix's whole blocks are the same in every digest of the chain.
    const size_t nWhole = nPrefix / 64 * 64;
    for (size_t off = 0; off < nWhole; off += 64)
        CompressBlock(state, p + off);

    const size_t nRest = nPrefix - nWhole;
    const size_t nMessage = nRest + 32;
    std::memset(chain.m_tail, 0, sizeof chain.m_tail);
    if (nRest)
        std::memcpy(chain.m_tail, p + nWhole, nRest);
    chain.m_nCharsAt = nRest;
    chain.m_nTailBlocks = nMessage <= 55 ? 1 : 2;
    chain.m_tail[nMessage] = 0x80;
    const uint64_t bits = (static_cast<uint64_t>(nPrefix) + 32) * 8;
    unsigned char* pLength = chain.m_tail + 64 * chain.m_nTailBlocks - 8;
    for (int i = 0; i < 8; ++i)
        pLength[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void CMd5::NextChainDigest(CChain& chain) const {
    uint32_t state[4] = {chain.m_prefixState[0], chain.m_prefixState[1], chain.m_prefixState[2],
                         chain.m_prefixState[3]};
    CompressBlock(state, chain.m_tail);
    if (chain.m_nTailBlocks == 2)
        CompressBlock(state, chain.m_tail + 64);
    // Whole words into the tail, where the next digest loads its words from.
    unsigned char* pOut = chain.m_tail + chain.m_nCharsAt;
    for (int w = 0; w < 4; ++w) {
        const uint64_t hex = HexOfWord(state[w]);
        std::memcpy(pOut + 8 * w, &hex, 8);
    }
}
