/*
 * Wraps a POSIX file descriptor in CFile, which turns every failed system call into a thrown
 * CFileException that carries the errno and the path. Open checks the file type with stat, opens
 * non-blocking, checks again with fstat on the descriptor, and only then clears O_NONBLOCK. Read
 * and Write loop over partial transfers and EINTR. Most calls first ask AfxCheckFault, so a test
 * can make a chosen call fail with a chosen errno. m_hFile is -1 while closed, and Open, Attach
 * and the destructor all call Abort first, so an earlier descriptor is closed rather than leaked.
 */
#include "CFile.h"

#include "FaultInjection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The timestamps are copied as whole timespecs with nanoseconds, so AfxSetTimes can restore them
// exactly and a later ctime comparison can spot any change.
void FillStatus(const struct stat& st, CFileStatus& rStatus) {
    rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
    rStatus.m_mode = st.st_mode;
    rStatus.m_uid = st.st_uid;
    rStatus.m_gid = st.st_gid;
    rStatus.m_dev = st.st_dev;
    rStatus.m_ino = st.st_ino;
    rStatus.m_nlink = st.st_nlink;
    rStatus.m_atime = st.st_atim;
    rStatus.m_mtime = st.st_mtim;
    rStatus.m_ctime = st.st_ctim;
}
} // namespace

// Open fills this local exception, so the cause and errno thrown are the ones Open recorded.
CFile::CFile(const char* pszFileName, unsigned nOpenFlags) {
    CFileException e;
    if (!Open(pszFileName, nOpenFlags, &e))
        throw e;
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError) {
    Abort();
    m_strFileName = pszFileName;
    // Every failure path returns through here, filling pError when it is given and yielding FALSE;
    // the errno is mapped to a cause, for example ENOENT becomes fileNotFound.
    auto fail = [&](int err) {
        if (pError)
            *pError = CFileException(CFileException::OsErrorToException(err), err, m_strFileName);
        return FALSE;
    };
    // An injected Open fault fails before any stat or open, so nothing is created.
    if (int err = AfxCheckFault(EFault::Open))
        return fail(err);

    // A FIFO or a device must never be opened for real: it could block or act.
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted, while a link to a FIFO or a
    // device is refused.
    const bool bExists = ::stat(pszFileName, &st) == 0;
    if (bExists && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    // errno is still the one stat left, typically ENOENT when the file is missing and modeCreate
    // was not given.
    if (!bExists && !(nOpenFlags & modeCreate))
        return fail(errno);

    // O_NONBLOCK keeps the open from blocking if the path became a FIFO after the stat; it is
    // cleared once fstat proves a regular file.
    int flags = O_CLOEXEC | O_NONBLOCK;
    // modeRead is zero, so read-only is what remains when no write bit is set; modeReadWrite wins
    // when both bits are given.
    if (nOpenFlags & modeReadWrite)
        flags |= O_RDWR;
    else if (nOpenFlags & modeWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Without modeNoTruncate, creating over an existing file empties it; with it, the existing
    // contents stay.
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    // The 0666 permissions apply only to a newly created file and are reduced by the process
    // umask.
    int fd = ::open(pszFileName, flags | ((nOpenFlags & osNoAccessTime) ? O_NOATIME : 0), 0666);
    // O_NOATIME is for the file's owner only; anyone else reads as usual.
    if (fd < 0 && errno == EPERM && (nOpenFlags & osNoAccessTime))
        fd = ::open(pszFileName, flags, 0666);
    if (fd < 0)
        return fail(errno);
    // The path could have been swapped for something else since the stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        return fail(err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is stored only after every check passes; because Abort ran first, a failed
    // Open leaves the object closed.
    m_hFile = fd;
    return TRUE;
}

void CFile::Attach(int fd, const CString& strPath) {
    Abort();
    m_hFile = fd;
    m_strFileName = strPath;
}

void CFile::ThrowErrno(int err) const {
    AfxThrowOsFileException(err, m_strFileName);
}

// Loops until nCount bytes are read or read returns 0. For example, with 10 bytes left and nCount
// 16, the first read returns 10 and the second returns 0, so Read returns 10. The fault check runs
// on every pass, so a fault can strike in the middle of a transfer.
size_t CFile::Read(void* pBuf, size_t nCount) {
    if (m_hFile < 0)
        ThrowErrno(EBADF);
    auto* p = static_cast<char*>(pBuf);
    size_t done = 0;
    while (done < nCount) {
        if (int err = AfxCheckFault(EFault::Read))
            ThrowErrno(err);
        const ssize_t n = ::read(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// A short result can only mean the end of the file was reached, and it is reported as endOfFile
// with errno 0.
void CFile::ReadExactly(void* pBuf, size_t nCount) {
    if (Read(pBuf, nCount) != nCount)
        AfxThrowFileException(CFileException::endOfFile, 0, m_strFileName);
}

// A write that returns 0 is reported as ENOSPC, so the loop cannot spin without making progress.
void CFile::Write(const void* pBuf, size_t nCount) {
    if (m_hFile < 0)
        ThrowErrno(EBADF);
    const auto* p = static_cast<const char*>(pBuf);
    size_t done = 0;
    while (done < nCount) {
        if (int err = AfxCheckFault(EFault::Write))
            ThrowErrno(err);
        const ssize_t n = ::write(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            ThrowErrno(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

// Any nFrom other than begin or current means SEEK_END. A failed lseek is always reported as
// badSeek, whatever errno it set.
ULONGLONG CFile::Seek(LONGLONG lOff, unsigned nFrom) {
    if (m_hFile < 0)
        ThrowErrno(EBADF);
    const int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

// Takes the size from fstat, so the file position does not move.
ULONGLONG CFile::GetLength() const {
    CFileStatus st;
    GetStatus(st);
    return st.m_size;
}

// ftruncate shrinks the file or extends it with zeros, and leaves the position alone.
void CFile::SetLength(ULONGLONG dwNewLen) {
    if (int err = AfxCheckFault(EFault::SetLength))
        ThrowErrno(err);
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno);
}

// FALLOC_FL_KEEP_SIZE reserves the blocks while the length seen by GetLength stays the same. The
// fault is checked before the zero-length shortcut, so the call counts still include that call.
bool CFile::Allocate(ULONGLONG nOffset, ULONGLONG nLength) {
    if (int err = AfxCheckFault(EFault::Allocate))
        ThrowErrno(err);
    if (nLength == 0)
        return true;
    for (;;) {
        if (::fallocate(m_hFile, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(nOffset),
                        static_cast<off_t>(nLength)) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS)
            return false;
        ThrowErrno(errno);
    }
}

// fsync writes both the data and the metadata, and reports write errors left over from earlier
// buffered writes.
void CFile::Flush() {
    if (int err = AfxCheckFault(EFault::Flush))
        ThrowErrno(err);
    if (::fsync(m_hFile) != 0)
        ThrowErrno(errno);
}

// m_hFile is cleared before close, so even when close throws, the object is already closed and the
// destructor will not close that number again; EINTR is taken as closed.
void CFile::Close() {
    if (m_hFile < 0)
        return;
    const int fd = m_hFile;
    m_hFile = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

// Ignores the result of close, so it can run in destructors and on error paths.
void CFile::Abort() {
    if (m_hFile >= 0)
        ::close(m_hFile);
    m_hFile = -1;
}

// LOCK_NB means this never waits: a lock held elsewhere (EWOULDBLOCK) or any other failure is
// raised as sharingViolation with the raw errno.
void CFile::LockExclusive() {
    if (::flock(m_hFile, LOCK_EX | LOCK_NB) != 0)
        AfxThrowFileException(CFileException::sharingViolation, errno, m_strFileName);
}

bool CFile::TryLockExclusive() {
    return ::flock(m_hFile, LOCK_EX | LOCK_NB) == 0;
}

void CFile::GetStatus(CFileStatus& rStatus) const {
    if (int err = AfxCheckFault(EFault::Stat))
        ThrowErrno(err);
    struct stat st {};
    if (::fstat(m_hFile, &st) != 0)
        ThrowErrno(errno);
    FillStatus(st, rStatus);
}

// An injected fault is returned through errno just as a failed stat would leave it, so callers can
// read errno either way.
BOOL CFile::GetStatus(const char* pszFileName, CFileStatus& rStatus) {
    if (int err = AfxCheckFault(EFault::Stat)) {
        errno = err;
        return FALSE;
    }
    struct stat st {};
    if (::stat(pszFileName, &st) != 0)
        return FALSE;
    FillStatus(st, rStatus);
    return TRUE;
}

// unlink removes the name only; a descriptor that is already open keeps the file's data reachable.
void CFile::Remove(const char* pszFileName) {
    if (int err = AfxCheckFault(EFault::Remove))
        AfxThrowOsFileException(err, pszFileName);
    if (::unlink(pszFileName) != 0)
        AfxThrowOsFileException(errno, pszFileName);
}
