// MD5 (RFC 1321) of a string's bytes, as 32 lowercase hexadecimal characters.
// One object serves every digest of an operation; the tables are built once.
#pragma once

#include "CString.h"

#include <cstdint>

class CMd5 {
public:
    CMd5();
    virtual ~CMd5() = default;
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    CString HexDigest(const CString& str);
    // The same digest over raw bytes; HexDigest is this on the string's bytes.
    CString HexDigest(const void* pData, size_t nLength);

    static uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    // The keystream's digests: one prefix (the password) followed by 32
    // characters that change at every call, one call per 32 bytes of a file.
    // The results are HexDigest's, without its per-call buffer: the padded
    // tail is built once, the prefix's whole blocks are compressed once, and
    // each digest is written as hex over the 32 characters it was taken of,
    // which is where the next call reads them.
    class CChain {
    public:
        CChain() = default;
        // The tail holds the end of the password: wiped, not just dropped.
        ~CChain();
        CChain(const CChain&) = delete;
        CChain& operator=(const CChain&) = delete;

        // The 32 characters hashed after the prefix.
        char* Chars() { return reinterpret_cast<char*>(m_tail + m_nCharsAt); }
        const char* Chars() const { return reinterpret_cast<const char*>(m_tail + m_nCharsAt); }

    private:
        friend class CMd5;
        // What is left of the prefix after its whole blocks, the 32 characters
        // and the padding: one block, or two when the rest of the prefix is
        // longer than 23 bytes.
        alignas(64) unsigned char m_tail[128] = {};
        uint32_t m_prefixState[4] = {};
        size_t m_nCharsAt = 0;
        size_t m_nTailBlocks = 1;
    };

    // Prepares chain for digests of (pPrefix, nPrefix) + 32 characters; the
    // characters start as zero bytes.
    void StartChain(CChain& chain, const void* pPrefix, size_t nPrefix) const;
    // Replaces the 32 characters by the hex digest of the prefix followed by them.
    void NextChainDigest(CChain& chain) const;

private:
    // One 64-byte block into the state, the 64 steps written out.
    void CompressBlock(uint32_t state[4], const unsigned char* pBlock) const;

    void PadMessage(const unsigned char* pData, size_t nLength);

    unsigned char* m_pBuffer = nullptr;
    uint32_t m_block[16] = {};
    uint64_t m_nPaddedLength = 0;
    int32_t m_rotations[64];
    uint32_t m_sines[64];
    uint32_t m_a = 0, m_b = 0, m_c = 0, m_d = 0;
};
