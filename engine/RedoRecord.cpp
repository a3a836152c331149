/*
 * Records an in-place rewrite so that one a crash interrupted can be finished later. Append
 * writes, after the new content in the copy, the old file's per-chunk MD5 digests, the new
 * content's digests and a footer with the file's identity, sizes and saved status. It returns
 * which chunks differ, and Apply writes just those into the target. Finish reads such a record and
 * checks that it is whole and that every chunk of the target is still old or new. It then applies
 * the rest, restores the mode and times, and removes the record.
 */
#include "RedoRecord.h"

#include "FileSystem.h"
#include "Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kBlock = 1u << 20; // reads and writes, a multiple of CHUNK
constexpr char kMagic[8] = {'Z', 'V', 'P', 'E', 'N', 'D', '0', '1'};

// Last in the record; the machine that wrote it reads it, so host order.
struct CFooter {
    char magic[8];
    uint64_t nDev, nIno, nOld, nNew;
    uint32_t nChunk, nMode, nUid, nGid;
    int64_t nAtimeSec, nAtimeNsec, nMtimeSec, nMtimeNsec;
    // When the new content ends inside an old chunk (a shrink): the digest of
    // that chunk's old bytes past the new end, so that chunk half rewritten
    // is still provable.
    CRedoRecord::CDigest tail;
};
// 8 magic bytes, four 8-byte fields, four 4-byte fields, four 8-byte times and a 16-byte digest
// make 104.
static_assert(sizeof(CFooter) == 104, "the footer has no padding");

// Rounds up: 0 gives 0 chunks, and CHUNK + 1 bytes give 2.
ULONGLONG Chunks(ULONGLONG n) {
    return (n + CRedoRecord::CHUNK - 1) / CRedoRecord::CHUNK;
}

// Turns the lowercase hex digest into 16 raw bytes; for example "a3" becomes 10 * 16 + 3 = 163.
CRedoRecord::CDigest Digest(CMd5& md5, const void* p, size_t n) {
    const CString hex = md5.HexDigest(p, n);
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    CRedoRecord::CDigest d{};
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<unsigned char>(nibble(hex.GetAt(static_cast<int>(2 * i))) * 16 +
                                          nibble(hex.GetAt(static_cast<int>(2 * i + 1))));
    return d;
}

std::unique_ptr<BYTE[]> Buffer() {
    return std::unique_ptr<BYTE[]>(new BYTE[kBlock]);
}

void ReadAt(CFile& file, ULONGLONG off, void* p, size_t n) {
    file.Seek(static_cast<LONGLONG>(off), CFile::begin);
    file.ReadExactly(p, n);
}

CString Format2(const char* fmt, const CString& a, const CString& b) {
    CString s;
    s.Format(fmt, a.GetString(), b.GetString());
    return s;
}
} // namespace

// The name carries the file's inode and device, so the record for a locked file can be found from
// its status alone.
CString CRedoRecord::PathFor(const CString& strFolder, dev_t dev, ino_t ino) {
    std::string folder = strFolder.Str();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return CString(folder + "$$zandrovelkis$$pending-for-inode-" + std::to_string(ino) + "-on-" +
                   std::to_string(dev) + ".tmp");
}

// At least one digit is needed in each number, and nothing may follow ".tmp".
bool CRedoRecord::IsRecordName(const std::string& name) {
    // "<prefix>pending-for-inode-<digits>-on-<digits><suffix>", as PathFor writes it.
    const std::string_view head = "$$zandrovelkis$$pending-for-inode-";
    const std::string_view middle = "-on-";
    const std::string_view tail = ".tmp";
    std::string_view rest = name;
    const auto digits = [&rest]() {
        size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        rest.remove_prefix(n);
        return n > 0;
    };
    if (rest.substr(0, head.size()) != head)
        return false;
    rest.remove_prefix(head.size());
    if (!digits() || rest.substr(0, middle.size()) != middle)
        return false;
    rest.remove_prefix(middle.size());
    return digits() && rest == tail;
}

// Digests each CHUNK-sized piece of the first nLength bytes. A kBlock that overlaps no data range
// is not read; it is digested as zeros, so holes cost no reading.
std::vector<CRedoRecord::CDigest> CRedoRecord::Digests(CMd5& md5, CFile& file,
                                                       ULONGLONG nLength) {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> data;
    AfxForEachDataRange(file, nLength,
                        [&](ULONGLONG off, ULONGLONG len) { data.emplace_back(off, off + len); });
    std::vector<CDigest> digests(static_cast<size_t>(Chunks(nLength)));
    auto buf = Buffer();
    // The digest of one whole zero chunk is computed once and reused for every whole hole chunk.
    const CDigest zero = Digest(md5, std::memset(buf.get(), 0, CHUNK), CHUNK);
    size_t r = 0;
    for (ULONGLONG block = 0; block < nLength; block += kBlock) {
        const ULONGLONG end = std::min<ULONGLONG>(block + kBlock, nLength);
        while (r < data.size() && data[r].second <= block)
            ++r;
        // The block is a hole only when no remaining range starts before its end.
        const bool bHole = r == data.size() || data[r].first >= end;
        if (!bHole)
            ReadAt(file, block, buf.get(), static_cast<size_t>(end - block));
        for (ULONGLONG a = block; a < end; a += CHUNK) {
            const size_t n = static_cast<size_t>(std::min<ULONGLONG>(CHUNK, end - a));
            CDigest& d = digests[static_cast<size_t>(a / CHUNK)];
            if (bHole && n == CHUNK)
                d = zero;
            else if (bHole)
                d = Digest(md5, std::memset(buf.get(), 0, n), n);
            else
                d = Digest(md5, buf.get() + (a - block), n);
        }
    }
    return digests;
}

// Marks a new chunk for writing when it lies past the old chunks, its digest differs, or its byte
// length differs between the old and new sizes. For example, with old size 2.5 chunks and new size
// 3, chunk 2 is written even if the digests agreed.
std::vector<bool> CRedoRecord::Append(CMd5& md5, CFile& copy, CFile& user,
                                      const std::vector<CDigest>& oldDigests,
                                      const CFileStatus& saved) {
    const ULONGLONG nNew = copy.GetLength();
    const ULONGLONG nOld = saved.m_size;
    const std::vector<CDigest> newDigests = Digests(md5, copy, nNew);
    std::vector<bool> toWrite(newDigests.size());
    for (size_t i = 0; i < newDigests.size(); ++i) {
        const ULONGLONG a = i * CHUNK;
        // A chunk whose length changes is written even when a digest agrees.
        toWrite[i] = i >= oldDigests.size() || oldDigests[i] != newDigests[i] ||
                     std::min(a + CHUNK, nOld) != std::min(a + CHUNK, nNew);
    }

    CFooter f{};
    std::memcpy(f.magic, kMagic, sizeof kMagic);
    f.nDev = saved.m_dev;
    f.nIno = saved.m_ino;
    f.nOld = nOld;
    f.nNew = nNew;
    f.nChunk = CHUNK;
    f.nMode = saved.m_mode;
    f.nUid = saved.m_uid;
    f.nGid = saved.m_gid;
    f.nAtimeSec = saved.m_atime.tv_sec;
    f.nAtimeNsec = saved.m_atime.tv_nsec;
    f.nMtimeSec = saved.m_mtime.tv_sec;
    f.nMtimeNsec = saved.m_mtime.tv_nsec;
    // A shrink that ends inside a chunk: with nNew 1.5 chunks and nOld 3 chunks, end is 2 chunks,
    // and the user's bytes from 1.5 to 2 are digested.
    if (nNew < nOld && nNew % CHUNK != 0) {
        const ULONGLONG end = std::min(nOld, (nNew / CHUNK + 1) * CHUNK);
        BYTE tail[CHUNK];
        ReadAt(user, nNew, tail, static_cast<size_t>(end - nNew));
        f.tail = Digest(md5, tail, static_cast<size_t>(end - nNew));
    }
    // The record's layout: the new content, then the old digests, the new digests and the footer.
    // Finish relies on this order and on the total size.
    copy.SeekToEnd();
    for (const CDigest& d : oldDigests)
        copy.Write(d.data(), d.size());
    for (const CDigest& d : newDigests)
        copy.Write(d.data(), d.size());
    copy.Write(&f, sizeof f);
    return toWrite;
}

// Returns target itself when it is open read-write. Otherwise it reopens the same open file
// through /proc/self/fd, first adding owner write permission if that is missing. bModeAdded tells
// the caller to restore the mode.
CFile& CRedoRecord::Writable(CFile& target, CFile& reopened, mode_t mode, bool& bModeAdded) {
    bModeAdded = false;
    if ((::fcntl(target.GetHandle(), F_GETFL) & O_ACCMODE) == O_RDWR)
        return target;
    if ((mode & S_IWUSR) == 0) {
        AfxSetMode(target, mode | S_IWUSR);
        bModeAdded = true;
    }
    CFileException e;
    const std::string self = "/proc/self/fd/" + std::to_string(target.GetHandle());
    if (!reopened.Open(self.c_str(), CFile::modeReadWrite | CFile::typeBinary, &e)) {
        e.m_strFileName = target.GetFilePath();
        throw e;
    }
    return reopened;
}

void CRedoRecord::Apply(CFile& target, CFile& record, ULONGLONG nNew,
                        const std::vector<bool>& toWrite, bool& bStarted) {
    // The runs of chunks to write, as byte ranges.
    std::vector<std::pair<ULONGLONG, ULONGLONG>> runs;
    // Adjacent chunks are merged into runs; the last run ends at nNew, not at a whole chunk.
    for (size_t i = 0; i < toWrite.size(); ++i) {
        if (!toWrite[i])
            continue;
        const ULONGLONG a = i * CHUNK, b = std::min(a + CHUNK, nNew);
        if (!runs.empty() && runs.back().second == a)
            runs.back().second = b;
        else
            runs.emplace_back(a, b);
    }
    // Space for every run is allocated before any byte is written.
    for (const auto& [a, b] : runs)
        target.Allocate(a, b - a);
    auto buf = Buffer();
    for (const auto& [a, b] : runs) {
        for (ULONGLONG off = a; off < b; off += kBlock) {
            const size_t n = static_cast<size_t>(std::min<ULONGLONG>(kBlock, b - off));
            // The record's first nNew bytes are the new content at the same offsets, so each piece
            // is read and written at one offset.
            ReadAt(record, off, buf.get(), n);
            target.Seek(static_cast<LONGLONG>(off), CFile::begin);
            // bStarted is set before each write, so after a failure the caller knows the target
            // may already be partly changed.
            bStarted = true;
            target.Write(buf.get(), n);
        }
    }
    // Cuts or extends the target to exactly nNew bytes.
    if (target.GetLength() != nNew) {
        bStarted = true;
        target.SetLength(nNew);
    }
    target.Flush();
}

ERedo CRedoRecord::Finish(CFile& target, const CString& strRecord, CString& rMessage,
                          CString& rWarning) {
    CFile record;
    bool bModeAdded = false;
    CFooter f{};
    try {
        struct stat stRecord {};
        // lstat refuses a record that is a symbolic link or not a regular file.
        if (::lstat(strRecord, &stRecord) != 0 || !S_ISREG(stRecord.st_mode))
            AfxThrowOsFileException(EINVAL, strRecord);
        record.Open(strRecord, CFile::modeRead | CFile::typeBinary);
        const ULONGLONG nRecord = record.GetLength();
        CFileStatus now;
        target.GetStatus(now);
        if (nRecord < sizeof f)
            AfxThrowFileException(CFileException::invalidFile, 0, strRecord);
        ReadAt(record, nRecord - sizeof f, &f, sizeof f);
        const ULONGLONG nOldChunks = Chunks(f.nOld), nNewChunks = Chunks(f.nNew);
        // The record must name this very file and have exactly the size its footer implies.
        if (std::memcmp(f.magic, kMagic, sizeof kMagic) != 0 || f.nChunk != CHUNK ||
            f.nIno != now.m_ino || f.nDev != now.m_dev ||
            nRecord != f.nNew + 16 * (nOldChunks + nNewChunks) + sizeof f)
            AfxThrowFileException(CFileException::invalidFile, 0, strRecord);

        CMd5 md5;
        std::vector<CDigest> oldDigests(static_cast<size_t>(nOldChunks));
        std::vector<CDigest> newDigests(static_cast<size_t>(nNewChunks));
        if (!oldDigests.empty())
            ReadAt(record, f.nNew, oldDigests.data(), oldDigests.size() * 16);
        if (!newDigests.empty())
            ReadAt(record, f.nNew + 16 * nOldChunks, newDigests.data(), newDigests.size() * 16);
        auto rec = Buffer();
        auto cur = Buffer();
        // The record itself must be whole before it may be written anywhere.
        for (ULONGLONG i = 0; i < nNewChunks; ++i) {
            const ULONGLONG a = i * CHUNK;
            const size_t n = static_cast<size_t>(std::min(CHUNK, f.nNew - a));
            ReadAt(record, a, rec.get(), n);
            if (Digest(md5, rec.get(), n) != newDigests[static_cast<size_t>(i)])
                AfxThrowFileException(CFileException::invalidFile, 0, strRecord);
        }

        // Every chunk of the file must be the old one or the new one (the
        // last one written may have reached only part of its end when the
        // file grows); anything else was changed by someone else.
        const ULONGLONG S = now.m_size;
        // While growing, the file may stop anywhere between the old and new sizes; while
        // shrinking, only the old or new size is possible.
        const bool bSizeFits = f.nNew >= f.nOld ? (S >= f.nOld && S <= f.nNew)
                                                : (S == f.nOld || S == f.nNew);
        bool bProven = bSizeFits;
        std::vector<bool> toWrite(static_cast<size_t>(nNewChunks));
        const ULONGLONG nChunks = std::max(nOldChunks, nNewChunks);
        for (ULONGLONG i = 0; bProven && i < nChunks; ++i) {
            const ULONGLONG a = i * CHUNK;
            const ULONGLONG endOld = std::min(a + CHUNK, f.nOld);
            const ULONGLONG endNew = std::min(a + CHUNK, f.nNew);
            // A chunk past the file's current end is missing and must be written if it lies within
            // the new content.
            if (a >= S) {
                if (a < f.nNew)
                    toWrite[static_cast<size_t>(i)] = true;
                continue;
            }
            const ULONGLONG e = std::min(a + CHUNK, S);
            const size_t n = static_cast<size_t>(e - a);
            ReadAt(target, a, cur.get(), n);
            bool bNewWhole = false, bNewPart = false, bOld = false;
            // Compares only up to the new content's end within this chunk. A shorter match is
            // accepted at the growing end, or, on a shrink, when the old bytes left past the new
            // end match the footer's tail digest.
            if (a < f.nNew) {
                const size_t nCmp = static_cast<size_t>(std::min(e, endNew) - a);
                ReadAt(record, a, rec.get(), nCmp);
                if (std::memcmp(cur.get(), rec.get(), nCmp) == 0) {
                    if (e == endNew)
                        bNewWhole = true;
                    else if (e < endNew)
                        bNewPart = e == S; // the file's growing end
                    else // a shrink: the old bytes past the new end, cut at the end
                        bNewPart = e == endOld &&
                                   Digest(md5, cur.get() + nCmp, n - nCmp) == f.tail;
                }
            }
            // An old match counts only when the chunk is present to its full old length.
            if (!bNewWhole && a < f.nOld && e == endOld)
                bOld = Digest(md5, cur.get(), n) == oldDigests[static_cast<size_t>(i)];
            bProven = bNewWhole || bNewPart || bOld;
            // A chunk already holding all of its new bytes is not rewritten.
            if (a < f.nNew)
                toWrite[static_cast<size_t>(i)] = !bNewWhole;
        }
        // The record is kept, and the message names it for the user.
        if (!bProven) {
            rMessage.Format(ZvText::kRedoChangedFmt, strRecord.GetString());
            return ERedo::Kept;
        }

        CFile reopened;
        CFile& out = Writable(target, reopened, now.m_mode, bModeAdded);
        bool bStarted = false;
        Apply(out, record, f.nNew, toWrite, bStarted);
        // The saved mode is restored right after the content, before the times are set.
        if (bModeAdded) {
            AfxSetMode(target, f.nMode);
            bModeAdded = false;
        }
        // Failing to set the times only yields a warning; the content is already in place.
        try {
            AfxSetTimes(out, {f.nAtimeSec, f.nAtimeNsec}, {f.nMtimeSec, f.nMtimeNsec});
            out.Flush();
        } catch (const CFileException& e) {
            rWarning.Format(ZvText::kWarningTimesFmt, e.GetErrorMessage().GetString());
        }
        record.Close();
        CFile::Remove(strRecord);
        AfxSyncFolder(AfxFolderOf(strRecord));
        rMessage = ZvText::kRedoFinished;
        return ERedo::Finished;
    } catch (const CFileException& e) {
        // Restores the saved mode with a raw fchmod, which cannot throw inside this handler.
        if (bModeAdded)
            ::fchmod(target.GetHandle(), f.nMode & 07777);
        rMessage = Format2(ZvText::kRedoFailedFmt, e.GetErrorMessage(), strRecord);
        return ERedo::Kept;
    }
}
