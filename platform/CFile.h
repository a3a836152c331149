// Binary file access that raises CFileException on every failure, so no
// caller can forget to check a result. Lengths and positions are 64-bit.
#pragma once

#include "CFileException.h"
#include "CString.h"

#include <cstdint>
#include <sys/types.h>
#include <time.h>

typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;

// What the status calls read and restore. Linux keeps no creation time, and
// hidden is a leading dot in the name, which a rewrite keeps by itself.
struct CFileStatus {
    ULONGLONG m_size = 0;
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    nlink_t m_nlink = 0;
    struct timespec m_atime {};
    struct timespec m_mtime {};
    struct timespec m_ctime {}; // changes with any write or status change: for change detection
    bool IsReadOnly() const { return (m_mode & 0222) == 0; }
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        // Reading leaves the access time alone where the system lets us (our
        // own files); elsewhere the flag is dropped.
        osNoAccessTime = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or raises CFileException.
    CFile(const char* pszFileName, unsigned nOpenFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile();

    // Refuses anything but a regular file before an open that could block.
    BOOL Open(const char* pszFileName, unsigned nOpenFlags, CFileException* pError = nullptr);
    // Takes over an already open descriptor (the working copy's).
    void Attach(int fd, const CString& strPath);

    // Reads up to nCount bytes; fewer only at the end of the file.
    size_t Read(void* pBuf, size_t nCount);
    // Reads exactly nCount bytes or raises endOfFile.
    void ReadExactly(void* pBuf, size_t nCount);
    void Write(const void* pBuf, size_t nCount);
    ULONGLONG Seek(LONGLONG lOff, unsigned nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    ULONGLONG GetLength() const;
    void SetLength(ULONGLONG dwNewLen);
    // Reserves the blocks of a range without changing the length, so later
    // writes there cannot meet a full disk. False where the file system
    // cannot reserve; raises on a real failure (a full disk, above all).
    bool Allocate(ULONGLONG nOffset, ULONGLONG nLength);
    // Forces the data to the disk, not just to the cache.
    void Flush();
    void Close();
    // Closes without raising; for clean-up paths.
    void Abort();
    // Takes an advisory exclusive lock; raises sharingViolation when another
    // process of ours holds one.
    void LockExclusive();
    // The same without raising: false when another process holds it.
    bool TryLockExclusive();
    void GetStatus(CFileStatus& rStatus) const;

    int GetHandle() const { return m_hFile; }
    bool IsOpen() const { return m_hFile >= 0; }
    const CString& GetFilePath() const { return m_strFileName; }

    // Status of a path, following links; false when it cannot be read.
    static BOOL GetStatus(const char* pszFileName, CFileStatus& rStatus);
    static void Remove(const char* pszFileName);

private:
    [[noreturn]] void ThrowErrno(int err) const;
    int m_hFile = -1;
    CString m_strFileName;
};
