// A password's verifier and the keystream XORed onto a file's body.
//   V = HexDigest(P + HexDigest(P)),  K(0) = V,  K(m+1) = HexDigest(P + K(m));
// body byte i is XORed with the code of character i mod 32 of K(i div 32 + 1).
#pragma once

#include "CFile.h"
#include "Md5.h"

#include <string>

class CKeystream {
public:
    static constexpr ULONGLONG PARTIAL_LIMIT = 2000000;
    // Streamed in chunks of this size, a multiple of 32: memory stays bounded
    // whatever the file's size.
    static constexpr size_t CHUNK = 1u << 20;

    CKeystream(CMd5& md5, const CString& strPassword);
    // The scratch buffer holds the password: wiped, not just freed.
    ~CKeystream();
    CKeystream(const CKeystream&) = delete;
    CKeystream& operator=(const CKeystream&) = delete;

    CString ComputeVerifier();

    // XORs the body range of the open file in place: all of the body in full
    // mode (1), at most its first 2,000,000 bytes in partial mode (0). The body
    // is the file less its last nTrailerLen bytes. Returns the file's length
    // measured before writing.
    ULONGLONG TransformBody(CFile& file, ULONGLONG nTrailerLen, const CString& strVerifier,
                            int nMode);

    // The chain on memory: XORs n bytes that continue a keystream whose last
    // block is strChain (V before the first byte); strChain moves along.
    // nOffset is the position of pData[0] in the body, so a block split
    // between two calls is handled.
    void Apply(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain);

private:
    // Moves the chain one block on: the characters in m_chain become the next block.
    void NextBlock() { m_md5.NextChainDigest(m_chain); }

    CMd5& m_md5;
    std::string m_strPassword;
    // The password and the current block, padded once for every digest of the operation.
    CMd5::CChain m_chain;
};
