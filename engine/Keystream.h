// A password's verifier and the keystream XORed onto a file's body.
//   V = HexDigest(P + HexDigest(P)),  K(0) = V,  K(m+1) = HexDigest(P + K(m));
// body byte i is XORed with the code of character i mod 32 of K(i div 32 + 1).
#pragma once

#include "CFile.h"
#include "Md5.h"

#include <memory>
#include <string>

class CKeystreamCache;
class CProgress;

class CKeystream {
public:
    static constexpr ULONGLONG PARTIAL_LIMIT = 2000000;
    // Streamed in chunks of this size, a multiple of 32: memory stays bounded
    // whatever the file's size.
    static constexpr size_t CHUNK = 1u << 20;
    // Chunks of keystream made ahead of the reading and writing: enough to
    // keep the chain going while the writer waits for a flush (below).
    static constexpr size_t AHEAD = 16;
    // The untouched rest of a partial layer is copied in pieces of this size.
    static constexpr ULONGLONG COPY_PIECE = 8 * CHUNK;
    // While the keystream sets the pace, the copy is flushed to disk every so
    // many bytes, so the flush before it replaces the file has little left.
    static constexpr ULONGLONG FLUSH_EVERY = 64 * CHUNK;

    CKeystream(CMd5& md5, const CString& strPassword);
    // The scratch buffer holds the password: wiped, not just freed.
    ~CKeystream();
    CKeystream(const CKeystream&) = delete;
    CKeystream& operator=(const CKeystream&) = delete;

    CString ComputeVerifier();

    // Writes the body of src into dst, in one pass: the body range XORed
    // with the keystream, all of the body in full mode (1), at most its first
    // 2,000,000 bytes in partial mode (0); the rest copied as it is, holes
    // kept. The body is src less its last nTrailerLen bytes; dst ends up
    // holding the body and nothing else. The keystream is made on a thread of
    // its own, a few chunks ahead. A batch's cache, when given, serves the
    // keystream it holds and keeps what it can of the new. Returns src's
    // length measured before reading. A progress, when given, hears of every
    // piece and may stop the pass between two (CCancelledException).
    ULONGLONG TransformBody(CFile& src, CFile& dst, ULONGLONG nTrailerLen,
                            const CString& strVerifier, int nMode,
                            CKeystreamCache* pCache = nullptr, CProgress* pProgress = nullptr);

    // The chain on memory: XORs n bytes that continue a keystream whose last
    // block is strChain (V before the first byte); strChain moves along.
    // nOffset is the position of pData[0] in the body, so a block split
    // between two calls is handled.
    void Apply(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain);
    // The same, writing the keystream's bytes themselves.
    void Generate(BYTE* pOut, size_t n, ULONGLONG nOffset, CString& strChain);

private:
    template <bool bXor> void Run(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain);
    // Moves the chain one block on: the characters in m_chain become the next block.
    void NextBlock() { m_md5.NextChainDigest(m_chain); }

    CMd5& m_md5;
    std::string m_strPassword;
    // The password and the current block, padded once for every digest of the operation.
    CMd5::CChain m_chain;
};

// The start of one password's keystream, kept across the files of a batch:
// every body takes its keystream from the body's first byte on, so what the
// files share is made once. Holds at most a fixed number of bytes, whole
// blocks only; a body longer than that goes on from the last block held.
// Wiped when dropped or when another password's keystream replaces it.
class CKeystreamCache {
public:
    static constexpr size_t DEFAULT_LIMIT = 16u << 20;

    explicit CKeystreamCache(size_t nLimit = DEFAULT_LIMIT);
    ~CKeystreamCache();
    CKeystreamCache(const CKeystreamCache&) = delete;
    CKeystreamCache& operator=(const CKeystreamCache&) = delete;

    // The bytes of keystream held.
    size_t Length() const { return m_nLength; }

private:
    friend class CKeystream;
    friend class CKeystreamFeed;
    // Starts over for another password's keystream, named by its verifier.
    void Reset(const CString& strVerifier);

    size_t m_nLimit;
    std::unique_ptr<BYTE[]> m_pBytes; // allocated at the first use
    size_t m_nLength = 0;
    CString m_strVerifier;
};
