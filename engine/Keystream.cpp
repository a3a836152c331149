#include "Keystream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

CKeystream::CKeystream(CMd5& md5, const CString& strPassword)
    : m_md5(md5), m_scratch(strPassword.Str()), m_nPasswordLen(strPassword.Str().size()) {
    m_scratch.resize(m_nPasswordLen + 32);
}

CKeystream::~CKeystream() {
    ::explicit_bzero(m_scratch.data(), m_scratch.size());
}

CString CKeystream::ComputeVerifier() {
    CString strPassword(m_scratch.substr(0, m_nPasswordLen));
    CString strInput = strPassword + m_md5.HexDigest(strPassword);
    const CString strVerifier = m_md5.HexDigest(strInput);
    strPassword.SecureEmpty();
    strInput.SecureEmpty();
    return strVerifier;
}

void CKeystream::NextBlock() {
    const CString g = m_md5.HexDigest(m_scratch.data(), m_scratch.size());
    std::memcpy(&m_scratch[m_nPasswordLen], g.GetString(), 32);
}

void CKeystream::Apply(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain) {
    std::memcpy(&m_scratch[m_nPasswordLen], strChain.GetString(), 32);
    const char* pBlock = &m_scratch[m_nPasswordLen];
    for (size_t i = 0; i < n; ++i) {
        const size_t pos = static_cast<size_t>((nOffset + i) % 32);
        if (pos == 0)
            NextBlock();
        pData[i] ^= static_cast<BYTE>(pBlock[pos]);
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
