#include "WorkingCopy.h"

#include "FileSystem.h"
#include "Messages.h"
#include "SystemCalls.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool SameFile(const CFileStatus& a, const CFileStatus& b) {
    return a.m_dev == b.m_dev && a.m_ino == b.m_ino && a.m_size == b.m_size &&
           a.m_mtime.tv_sec == b.m_mtime.tv_sec && a.m_mtime.tv_nsec == b.m_mtime.tv_nsec &&
           a.m_ctime.tv_sec == b.m_ctime.tv_sec && a.m_ctime.tv_nsec == b.m_ctime.tv_nsec;
}

// The folders a record for the file may be in: its own, and the temporary
// folder for files in folders we cannot write.
std::vector<CString> RecordFolders(const CString& strTarget) {
    std::vector<CString> folders{AfxFolderOf(strTarget)};
    const CString strTemp = AfxResolveLinks(AfxGetTempFolder());
    if (!(AfxResolveLinks(folders[0]) == strTemp))
        folders.push_back(strTemp);
    return folders;
}
} // namespace

bool CWorkingCopy::IsOwnFileName(const std::string& name) {
    return AfxIsUniqueName(name, PREFIX, SUFFIX) || CRedoRecord::IsRecordName(name);
}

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

void CWorkingCopy::Open() {
    m_strTarget = AfxResolveLinks(m_strUserFile);
    const unsigned flags = CFile::typeBinary | CFile::osNoAccessTime;
    CFileException e;
    // Write access is asked for here, once: an in-place rewrite goes through
    // this very descriptor, and whoever may not write the file itself may
    // not replace it either, unless it is their own (read-only) file.
    if (!m_fileUser.Open(m_strTarget, flags | CFile::modeReadWrite, &e)) {
        CFileStatus st;
        if (e.m_cause != CFileException::accessDenied || !CFile::GetStatus(m_strTarget, st) ||
            st.m_uid != ::geteuid() || !m_fileUser.Open(m_strTarget, flags, &e)) {
            e.m_strFileName = m_strUserFile;
            throw e;
        }
    }
    m_fileUser.LockExclusive();
    // Before the first read, so the access time is the one to give back.
    m_fileUser.GetStatus(m_statusSaved);
    FinishRedo();
}

void CWorkingCopy::FinishRedo() {
    for (const CString& strFolder : RecordFolders(m_strTarget)) {
        const CString strRecord =
            CRedoRecord::PathFor(strFolder, m_statusSaved.m_dev, m_statusSaved.m_ino);
        struct stat st {};
        if (::lstat(strRecord, &st) != 0)
            continue;
        CString strWarning;
        m_eRedo = CRedoRecord::Finish(m_fileUser, strRecord, m_strRedoMessage, strWarning);
        if (!strWarning.IsEmpty())
            m_strRedoMessage += strWarning;
        if (m_eRedo == ERedo::Kept)
            return;
        m_fileUser.GetStatus(m_statusSaved);
    }
}

void CWorkingCopy::CreateCopy() {
    const int fd = AfxCreateUnnamedFile(m_strCopyFolder);
    if (fd >= 0) {
        // Errors on the copy name the user's file: the copy has no name.
        m_fileCopy.Attach(fd, m_strUserFile);
        return;
    }
    for (;;) {
        m_fileCopy.Attach(AfxCreateUniqueFile(m_strCopyFolder, PREFIX, SUFFIX, m_strCopy),
                          m_strUserFile);
        m_fileCopy.LockExclusive();
        // Another run may have taken the new, not yet locked copy for a stale
        // one and removed it; then make another.
        struct stat stName {};
        CFileStatus stOpen;
        m_fileCopy.GetStatus(stOpen);
        if (::lstat(m_strCopy, &stName) == 0 && stName.st_ino == stOpen.m_ino &&
            stName.st_dev == stOpen.m_dev)
            return;
        m_fileCopy.Abort();
        m_strCopy.Empty();
    }
}

void CWorkingCopy::Prepare() {
    if (!m_fileUser.IsOpen())
        Open();
    const CString strFolder = AfxFolderOf(m_strTarget);
    const bool bFolderWritable = AfxIsWritableFolder(strFolder);
    m_bInPlace = !bFolderWritable || m_statusSaved.m_nlink > 1;
    m_strCopyFolder = bFolderWritable ? strFolder : AfxGetTempFolder();
    AfxRemoveStaleCopies(m_strCopyFolder, PREFIX, SUFFIX);
    CreateCopy();
    // A new file is ours; where it cannot be given the file's owner, group
    // and attributes, the file keeps them by being rewritten in place.
    if (!m_bInPlace && (!AfxSetOwner(m_fileCopy, m_statusSaved.m_uid, m_statusSaved.m_gid) ||
                        !AfxCopyExtendedAttributes(m_fileUser, m_fileCopy))) {
        m_bInPlace = true;
        m_fileCopy.Abort();
        if (!m_strCopy.IsEmpty())
            ::unlink(m_strCopy);
        m_strCopy.Empty();
        CreateCopy();
    }
    if (m_bInPlace) {
        CMd5 md5;
        m_oldDigests = CRedoRecord::Digests(md5, m_fileUser, m_statusSaved.m_size);
    }
}

bool CWorkingCopy::UserFileUnchanged() const {
    // Both the inode we hold and the one the name leads to: a file written
    // to, or one put in its place, is someone else's change.
    CFileStatus held, named;
    m_fileUser.GetStatus(held);
    if (!CFile::GetStatus(m_strTarget, named))
        AfxThrowOsFileException(errno, m_strUserFile);
    return SameFile(held, m_statusSaved) && SameFile(named, m_statusSaved);
}

bool CWorkingCopy::CopyBack() {
    // Either way the new content is flushed to the disk before it may
    // replace the old: before the rename, or as the redo record.
    if (m_bInPlace) {
        if (!UserFileUnchanged())
            return false;
        RewriteInPlace();
    } else {
        ReplaceByRename();
        if (!m_strCopy.IsEmpty())
            return false;
    }
    m_fileUser.Abort();
    return true;
}

void CWorkingCopy::ReplaceByRename() {
    // Writing took any security.capability away again: the attributes go last.
    AfxCopyExtendedAttributes(m_fileUser, m_fileCopy);
    AfxSetMode(m_fileCopy, m_statusSaved.m_mode);
    AfxSetTimes(m_fileCopy, m_statusSaved.m_atime, m_statusSaved.m_mtime);
    m_fileCopy.Flush();
    if (m_strCopy.IsEmpty()) {
        // Locked before it has a name, so no other run takes it for stale.
        m_fileCopy.LockExclusive();
        AfxLinkUniqueName(m_fileCopy.GetHandle(), m_strCopyFolder, PREFIX, SUFFIX, m_strCopy);
    }
    // Right before the rename: the last moment anyone else's change can be seen.
    if (!UserFileUnchanged())
        return; // the name stays set: Discard removes it
    AfxRenameFile(m_strCopy, m_strTarget);
    m_strCopy.Empty();
    m_fileCopy.Abort();
    AfxSyncFolder(m_strCopyFolder);
}

void CWorkingCopy::RewriteInPlace() {
    // Every name of the file must see the change, so the inode is rewritten.
    // First the redo record: the complete new content and the digests that
    // will prove, after a crash, which chunks are old and which new.
    CMd5 md5;
    const ULONGLONG nNew = m_fileCopy.GetLength();
    const std::vector<bool> toWrite =
        CRedoRecord::Append(md5, m_fileCopy, m_fileUser, m_oldDigests, m_statusSaved);
    m_fileCopy.Flush();
    m_strRecord = CRedoRecord::PathFor(m_strCopyFolder, m_statusSaved.m_dev, m_statusSaved.m_ino);
    AfxLinkFile(m_fileCopy.GetHandle(), m_strRecord);
    if (!m_strCopy.IsEmpty()) {
        ::unlink(m_strCopy);
        m_strCopy.Empty();
    }
    AfxSyncFolder(m_strCopyFolder);

    bool bModeAdded = false;
    bool bStarted = false;
    CFile reopened;
    try {
        CFile& target = CRedoRecord::Writable(m_fileUser, reopened, m_statusSaved.m_mode,
                                              bModeAdded);
        CRedoRecord::Apply(target, m_fileCopy, nNew, toWrite, bStarted);
    } catch (CFileException& e) {
        // A read-only file is read-only again, whatever happened.
        if (bModeAdded)
            ::fchmod(m_fileUser.GetHandle(), m_statusSaved.m_mode & 07777);
        if (bStarted) {
            // Half written: the record is what finishes it, now or next time.
            e.m_strKeptCopy = m_strRecord;
        } else {
            ::unlink(m_strRecord);
            AfxSyncFolder(m_strCopyFolder);
        }
        m_strRecord.Empty();
        throw;
    }
    // The new content is in place: what cannot be given back now is a
    // warning, and the record goes all the same.
    if (bModeAdded) {
        try {
            AfxSetMode(m_fileUser, m_statusSaved.m_mode);
        } catch (const CFileException& e) {
            m_strWarning.Format(ZvText::kWarningModeFmt, e.GetErrorMessage().GetString());
        }
    }
    try {
        CFile& target = reopened.IsOpen() ? reopened : m_fileUser;
        AfxSetTimes(target, m_statusSaved.m_atime, m_statusSaved.m_mtime);
        target.Flush();
    } catch (const CFileException& e) {
        CString str;
        str.Format(ZvText::kWarningTimesFmt, e.GetErrorMessage().GetString());
        m_strWarning += str;
    }
    m_fileCopy.Abort();
    ::unlink(m_strRecord);
    m_strRecord.Empty();
    AfxSyncFolder(m_strCopyFolder);
}

ERedo CWorkingCopy::FinishInterruptedRewrite(const CString& strPath, CString& rMessage) {
    rMessage.Empty();
    // Cheap when there is nothing to do: two names looked up.
    const CString strTarget = AfxResolveLinks(strPath);
    CFileStatus st;
    if (!CFile::GetStatus(strTarget, st) || !S_ISREG(st.m_mode))
        return ERedo::None;
    bool bAny = false;
    for (const CString& strFolder : RecordFolders(strTarget)) {
        struct stat stRecord {};
        bAny = bAny ||
               ::lstat(CRedoRecord::PathFor(strFolder, st.m_dev, st.m_ino), &stRecord) == 0;
    }
    if (!bAny)
        return ERedo::None;
    try {
        CWorkingCopy copy(strPath);
        copy.Open();
        rMessage = copy.m_strRedoMessage;
        return copy.m_eRedo;
    } catch (const CFileException& e) {
        // Locked: the operation the record belongs to is still running.
        if (e.m_cause == CFileException::sharingViolation)
            return ERedo::None;
        rMessage = e.GetErrorMessage();
        return ERedo::Kept;
    } catch (const std::exception&) {
        return ERedo::None;
    }
}

CString CWorkingCopy::FinishInterruptedRewrite(const CString& strPath) {
    CString strMessage;
    FinishInterruptedRewrite(strPath, strMessage);
    return strMessage;
}
