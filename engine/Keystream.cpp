#include "Keystream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// dst ^= src over 32 bytes, a machine word at a time.
inline void Xor32(BYTE* pDst, const char* pSrc) {
    for (int w = 0; w < 4; ++w) {
        uint64_t d, s;
        std::memcpy(&d, pDst + 8 * w, 8);
        std::memcpy(&s, pSrc + 8 * w, 8);
        d ^= s;
        std::memcpy(pDst + 8 * w, &d, 8);
    }
}

} // namespace

CKeystream::CKeystream(CMd5& md5, const CString& strPassword)
    : m_md5(md5), m_strPassword(strPassword.Str()) {
    m_md5.StartChain(m_chain, m_strPassword.data(), m_strPassword.size());
}

CKeystream::~CKeystream() {
    ::explicit_bzero(m_strPassword.data(), m_strPassword.size());
}

CString CKeystream::ComputeVerifier() {
    CString strPassword(m_strPassword);
    CString strInput = strPassword + m_md5.HexDigest(strPassword);
    const CString strVerifier = m_md5.HexDigest(strInput);
    strPassword.SecureEmpty();
    strInput.SecureEmpty();
    return strVerifier;
}

void CKeystream::Apply(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain) {
    char* pBlock = m_chain.Chars();
    std::memcpy(pBlock, strChain.GetString(), 32);
    size_t i = 0;
    // The rest of a block that an earlier call began.
    if (const size_t pos = static_cast<size_t>(nOffset % 32); pos != 0) {
        const size_t nRest = std::min(n, 32 - pos);
        for (; i < nRest; ++i)
            pData[i] ^= static_cast<BYTE>(pBlock[pos + i]);
    }
    for (; n - i >= 32; i += 32) {
        NextBlock();
        Xor32(pData + i, pBlock);
    }
    if (i < n) {
        NextBlock();
        for (size_t j = 0; i + j < n; ++j)
            pData[i + j] ^= static_cast<BYTE>(pBlock[j]);
    }
    strChain = CString(pBlock, 32);
}

ULONGLONG CKeystream::TransformBody(CFile& file, ULONGLONG nTrailerLen, const CString& strVerifier,
                                    int nMode) {
    const ULONGLONG len = file.GetLength();
    if (nTrailerLen > len)
        AfxThrowFileException(CFileException::badSeek, 0, file.GetFilePath());
    ULONGLONG nRange = len - nTrailerLen;
    if (nMode == 0 && nRange >= PARTIAL_LIMIT)
        nRange = PARTIAL_LIMIT;
    if (nRange == 0)
        return len;

    const size_t nBuf = static_cast<size_t>(std::min<ULONGLONG>(nRange, CHUNK));
    std::unique_ptr<BYTE[]> buf(new (std::nothrow) BYTE[nBuf]);
    if (!buf)
        AfxThrowMemoryException();
    CString strChain = strVerifier;
    for (ULONGLONG off = 0; off < nRange;) {
        const size_t n = static_cast<size_t>(std::min<ULONGLONG>(nRange - off, nBuf));
        file.Seek(static_cast<LONGLONG>(off), CFile::begin);
        file.ReadExactly(buf.get(), n);
        Apply(buf.get(), n, off, strChain);
        file.Seek(static_cast<LONGLONG>(off), CFile::begin);
        file.Write(buf.get(), n);
        off += n;
    }
    return len;
}
