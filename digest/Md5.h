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

private:
    void PadMessage(const unsigned char* pData, size_t nLength);

    unsigned char* m_pBuffer = nullptr;
    uint32_t m_block[16] = {};
    uint64_t m_nPaddedLength = 0;
    int32_t m_rotations[64];
    uint32_t m_sines[64];
    uint32_t m_a = 0, m_b = 0, m_c = 0, m_d = 0;
};
