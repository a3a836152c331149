#include "WorkingCopy.h"

#include "FileSystem.h"
#include "SystemCalls.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kCopyChunk = 1u << 20;

void CopyAll(CFile& from, CFile& to) {
    std::unique_ptr<BYTE[]> buf(new BYTE[kCopyChunk]);
    from.SeekToBegin();
    to.SeekToBegin();
    for (;;) {
        const size_t n = from.Read(buf.get(), kCopyChunk);
        if (n == 0)
            break;
        to.Write(buf.get(), n);
    }
}
} // namespace

CWorkingCopy::CWorkingCopy(const CString& strUserFile) : m_strUserFile(strUserFile) {}

CWorkingCopy::~CWorkingCopy() {
    Discard();
}

void CWorkingCopy::Discard() {
    m_fileCopy.Abort();
    if (!m_strCopy.IsEmpty())
        ::unlink(m_strCopy);
    m_strCopy.Empty();
    m_fileUser.Abort();
}

void CWorkingCopy::Prepare() {
    m_strTarget = AfxResolveLinks(m_strUserFile);
    CFileException e;
    if (!m_fileUser.Open(m_strTarget, CFile::modeRead | CFile::typeBinary, &e)) {
        e.m_strFileName = m_strUserFile;
        throw e;
    }
    // One operation at a time per file, also across running copies.
    m_fileUser.LockExclusive();
    m_fileUser.GetStatus(m_statusSaved);

    const CString strFolder = AfxFolderOf(m_strTarget);
    const bool bFolderWritable = AfxIsWritableFolder(strFolder);
    m_bInPlace = !bFolderWritable || m_statusSaved.m_nlink > 1;
    const int fd = AfxCreateUniqueFile(bFolderWritable ? strFolder : AfxGetTempFolder(), PREFIX,
                                       SUFFIX, m_strCopy);
    m_fileCopy.Attach(fd, m_strCopy);
    CopyAll(m_fileUser, m_fileCopy);
    if (m_fileCopy.GetLength() != m_statusSaved.m_size)
        AfxThrowFileException(CFileException::endOfFile, 0, m_strUserFile);
}

bool CWorkingCopy::UserFileUnchanged() const {
    CFileStatus now;
    if (!CFile::GetStatus(m_strTarget, now))
        AfxThrowOsFileException(errno, m_strUserFile);
    return now.m_dev == m_statusSaved.m_dev && now.m_ino == m_statusSaved.m_ino &&
           now.m_size == m_statusSaved.m_size &&
           now.m_mtime.tv_sec == m_statusSaved.m_mtime.tv_sec &&
           now.m_mtime.tv_nsec == m_statusSaved.m_mtime.tv_nsec;
}

bool CWorkingCopy::CopyBack() {
    // The new content must be on the disk before it may replace the old.
    m_fileCopy.Flush();
    if (!UserFileUnchanged())
        return false;
    if (m_bInPlace)
        RewriteInPlace();
    else
        ReplaceByRename();
    m_fileUser.Abort();
    return true;
}

void CWorkingCopy::ReplaceByRename() {
    AfxApplyStatus(m_fileCopy, m_statusSaved);
    m_fileCopy.Flush();
    m_fileCopy.Close();
    AfxRenameFile(m_strCopy, m_strTarget);
    m_strCopy.Empty();
    AfxSyncFolder(AfxFolderOf(m_strTarget));
}

void CWorkingCopy::RewriteInPlace() {
    // Every name of the file must see the change, so the inode is rewritten.
    // Should that fail once writing has begun, the complete copy is what the
    // user has left: it is kept and named in the error.
    bool bWriting = false;
    try {
        if (m_statusSaved.IsReadOnly())
            AfxSetMode(m_strTarget, m_statusSaved.m_mode | S_IWUSR);
        CFile target;
        CFileException e;
        if (!target.Open(m_strTarget, CFile::modeWrite | CFile::typeBinary, &e))
            throw e;
        bWriting = true;
        CopyAll(m_fileCopy, target);
        target.SetLength(m_fileCopy.GetLength());
        target.Flush();
        AfxApplyStatus(target, m_statusSaved);
        target.Close();
    } catch (CFileException& e) {
        if (m_statusSaved.IsReadOnly())
            ::chmod(m_strTarget, m_statusSaved.m_mode & 07777);
        if (bWriting) {
            m_fileCopy.Abort();
            e.m_strKeptCopy = m_strCopy;
            m_strCopy.Empty(); // kept: the destructor must not remove it
        }
        throw;
    }
    m_fileCopy.Abort();
    ::unlink(m_strCopy);
    m_strCopy.Empty();
}
