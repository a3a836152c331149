#include "Keystream.h"

#include "FaultInjection.h"
#include "FileSystem.h"
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <thread>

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

// dst ^= src over n bytes, by words; the compiler widens the loop further.
void XorBytes(BYTE* pDst, const BYTE* pSrc, size_t n) {
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t d, s;
        std::memcpy(&d, pDst + i, 8);
        std::memcpy(&s, pSrc + i, 8);
        d ^= s;
        std::memcpy(pDst + i, &d, 8);
    }
    for (; i < n; ++i)
        pDst[i] ^= pSrc[i];
}

} // namespace

// Makes the keystream of one range chunk by chunk on a thread of its own, at
// most AHEAD chunks ahead of the one the caller takes, so the digests' chain
// runs on while the caller reads and writes. Where no thread can be had, the
// caller's own thread makes each chunk as it is taken.
class CKeystreamFeed {
public:
    CKeystreamFeed(CKeystream& keystream, const CString& strVerifier, ULONGLONG nRange,
                   CKeystreamCache* pCache)
        : m_keystream(keystream), m_strChain(strVerifier), m_nRange(nRange), m_pCache(pCache) {
        m_nChunks = static_cast<size_t>((nRange + CKeystream::CHUNK - 1) / CKeystream::CHUNK);
        m_nSlots = std::min(m_nChunks, CKeystream::AHEAD);
        m_nSlotSize = static_cast<size_t>(std::min<ULONGLONG>(nRange, CKeystream::CHUNK));
        m_pSlots.reset(new (std::nothrow) BYTE[m_nSlots * m_nSlotSize]);
        if (!m_pSlots)
            AfxThrowMemoryException();
        if (AfxCheckFault(EFault::Thread) != 0)
            return;
        // Signals stay with the caller's thread, as before there was a second one.
        sigset_t all, old;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            m_thread = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the chunks are made as they are taken.
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    // Stops the thread wherever it is (after a failure, the caller leaves
    // early) and wipes the keystream it made.
    ~CKeystreamFeed() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cvFreed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        ::explicit_bzero(m_pSlots.get(), m_nSlots * m_nSlotSize);
        m_strChain.SecureEmpty();
    }

    CKeystreamFeed(const CKeystreamFeed&) = delete;
    CKeystreamFeed& operator=(const CKeystreamFeed&) = delete;

    // The keystream of chunk i, the chunks taken in order; waits until it is made.
    const BYTE* Take(size_t i) {
        if (!m_thread.joinable()) {
            Produce(i);
            return Slot(i);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cvMade.wait(lock, [&] { return m_nMade > i || m_error; });
        if (m_nMade <= i)
            std::rethrow_exception(m_error);
        return Slot(i);
    }

    // Chunk i is used: its slot may take a chunk further on.
    void Release(size_t i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nUsed = i + 1;
        }
        m_cvFreed.notify_one();
    }

private:
    BYTE* Slot(size_t i) { return m_pSlots.get() + (i % m_nSlots) * m_nSlotSize; }

    void Work() {
        try {
            for (size_t i = 0; i < m_nChunks; ++i) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_cvFreed.wait(lock, [&] { return m_bStop || i < m_nUsed + m_nSlots; });
                    if (m_bStop)
                        return;
                }
                Produce(i);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_nMade = i + 1;
                }
                m_cvMade.notify_one();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_error = std::current_exception();
            }
            m_cvMade.notify_one();
        }
    }

    // Chunk i into its slot: what the cache holds of it copied, the rest made
    // and, while the cache has room, kept there for the next file.
    void Produce(size_t i) {
        const ULONGLONG off = static_cast<ULONGLONG>(i) * CKeystream::CHUNK;
        const size_t n =
            static_cast<size_t>(std::min<ULONGLONG>(m_nRange - off, CKeystream::CHUNK));
        BYTE* pOut = Slot(i);
        size_t nCached = 0;
        if (m_pCache && m_pCache->m_nLength > off)
            nCached = std::min<size_t>(n, static_cast<size_t>(m_pCache->m_nLength - off));
        if (nCached)
            std::memcpy(pOut, m_pCache->m_pBytes.get() + off, nCached);
        if (nCached == n)
            return;
        const ULONGLONG at = off + nCached;
        const bool bAtCacheEnd = m_pCache && at == m_pCache->m_nLength;
        // Leaving the cache: the chain goes on from the last block it holds.
        if (bAtCacheEnd && at > 0)
            m_strChain =
                CString(reinterpret_cast<const char*>(m_pCache->m_pBytes.get() + at - 32), 32);
        m_keystream.Generate(pOut + nCached, n - nCached, at, m_strChain);
        if (bAtCacheEnd) {
            const size_t nKeep =
                std::min(m_pCache->m_nLimit - m_pCache->m_nLength, (n - nCached) / 32 * 32);
            std::memcpy(m_pCache->m_pBytes.get() + at, pOut + nCached, nKeep);
            m_pCache->m_nLength += nKeep;
        }
    }

    CKeystream& m_keystream;
    CString m_strChain; // the block before the next one to make
    const ULONGLONG m_nRange;
    CKeystreamCache* const m_pCache;
    size_t m_nChunks = 0;
    size_t m_nSlots = 0;
    size_t m_nSlotSize = 0;
    std::unique_ptr<BYTE[]> m_pSlots;

    std::mutex m_mutex;
    std::condition_variable m_cvMade;  // a chunk was made, or the thread failed
    std::condition_variable m_cvFreed; // a slot was freed, or the thread must stop
    size_t m_nMade = 0;                // chunks made
    size_t m_nUsed = 0;                // chunks the caller is done with
    bool m_bStop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: started once everything it uses is set
};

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

template <bool bXor>
void CKeystream::Run(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain) {
    char* pBlock = m_chain.Chars();
    std::memcpy(pBlock, strChain.GetString(), 32);
    // Part of a block: XORed or copied a byte at a time.
    auto part = [pData, pBlock](size_t at, size_t from, size_t count) {
        for (size_t j = 0; j < count; ++j)
            pData[at + j] =
                static_cast<BYTE>(bXor ? pData[at + j] ^ pBlock[from + j] : pBlock[from + j]);
    };
    size_t i = 0;
    // The rest of a block that an earlier call began.
    if (const size_t pos = static_cast<size_t>(nOffset % 32); pos != 0) {
        i = std::min(n, 32 - pos);
        part(0, pos, i);
    }
    for (; n - i >= 32; i += 32) {
        NextBlock();
        if constexpr (bXor)
            Xor32(pData + i, pBlock);
        else
            std::memcpy(pData + i, pBlock, 32);
    }
    if (i < n) {
        NextBlock();
        part(i, 0, n - i);
    }
    strChain = CString(pBlock, 32);
}

void CKeystream::Apply(BYTE* pData, size_t n, ULONGLONG nOffset, CString& strChain) {
    Run<true>(pData, n, nOffset, strChain);
}

void CKeystream::Generate(BYTE* pOut, size_t n, ULONGLONG nOffset, CString& strChain) {
    Run<false>(pOut, n, nOffset, strChain);
}

ULONGLONG CKeystream::TransformBody(CFile& src, CFile& dst, ULONGLONG nTrailerLen,
                                    const CString& strVerifier, int nMode,
                                    CKeystreamCache* pCache, CProgress* pProgress) {
    const ULONGLONG len = src.GetLength();
    if (nTrailerLen > len)
        AfxThrowFileException(CFileException::badSeek, 0, src.GetFilePath());
    const ULONGLONG nBody = len - nTrailerLen;
    const ULONGLONG nRange = nMode == 0 ? std::min(nBody, PARTIAL_LIMIT) : nBody;
    if (pProgress)
        pProgress->AddTotal(nBody);
    // The length first, so what the rest has of holes stays holes.
    dst.SetLength(nBody);
    if (nBody == 0)
        return len;

    if (pCache) {
        if (!(pCache->m_strVerifier == strVerifier))
            pCache->Reset(strVerifier);
        if (!pCache->m_pBytes)
            pCache->m_pBytes.reset(new (std::nothrow) BYTE[pCache->m_nLimit]);
        if (!pCache->m_pBytes)
            pCache = nullptr; // the batch goes on without one
    }
    std::optional<CKeystreamFeed> feed;
    std::unique_ptr<BYTE[]> buf;
    if (nRange > 0) {
        feed.emplace(*this, strVerifier, nRange, pCache);
        buf.reset(new (std::nothrow) BYTE[static_cast<size_t>(std::min<ULONGLONG>(nRange, CHUNK))]);
        if (!buf)
            AfxThrowMemoryException();
    }
    // Every piece of the body passes here once, in order: a chunk of the
    // range transformed, or a piece of the rest copied.
    ULONGLONG nFlushed = 0;
    for (ULONGLONG off = 0; off < nBody;) {
        if (pProgress)
            pProgress->CheckCancel();
        ULONGLONG n;
        if (off < nRange) {
            n = std::min<ULONGLONG>(nRange - off, CHUNK);
            const size_t i = static_cast<size_t>(off / CHUNK);
            src.Seek(static_cast<LONGLONG>(off), CFile::begin);
            src.ReadExactly(buf.get(), static_cast<size_t>(n));
            XorBytes(buf.get(), feed->Take(i), static_cast<size_t>(n));
            feed->Release(i);
            dst.Seek(static_cast<LONGLONG>(off), CFile::begin);
            dst.Write(buf.get(), static_cast<size_t>(n));
        } else {
            n = std::min(nBody - off, COPY_PIECE);
            AfxCopyRange(src, dst, off, n);
        }
        AfxStartWriteback(dst, off, n);
        off += n;
        if (pProgress)
            pProgress->Advance(n);
        if (const int ms = AfxSlowPieces())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // The disk has time while the keystream is made, none while the
        // kernel copies; and what is flushed need not be waited for at the end.
        if (off <= nRange && off - nFlushed >= FLUSH_EVERY) {
            dst.Flush();
            nFlushed = off;
        }
    }
    return len;
}

CKeystreamCache::CKeystreamCache(size_t nLimit) : m_nLimit(nLimit / 32 * 32) {}

CKeystreamCache::~CKeystreamCache() {
    Reset(CString());
}

void CKeystreamCache::Reset(const CString& strVerifier) {
    if (m_pBytes)
        ::explicit_bzero(m_pBytes.get(), m_nLength);
    m_nLength = 0;
    m_strVerifier = strVerifier;
}
