#include "FileSystem.h"

#include "FaultInjection.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int AfxCreateUniqueFile(const CString& strFolder, const char* pszPrefix, const char* pszSuffix,
                        CString& rPath) {
    std::string folder = strFolder.Str();
    if (folder.empty())
        folder.assign(1, '.');
    if (folder.back() != '/')
        folder += '/';
    const std::string suffix = pszSuffix;
    std::string name = folder + pszPrefix + "XXXXXX" + suffix;
    if (int err = AfxCheckFault(EFault::Open))
        AfxThrowOsFileException(err, CString(folder));
    // mkostemps opens with O_CREAT | O_EXCL and mode 0600: a planted file or link fails.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        AfxThrowOsFileException(errno, CString(folder));
    rPath = CString(name);
    return fd;
}

void AfxApplyStatus(CFile& file, const CFileStatus& status) {
    const CString& path = file.GetFilePath();
    if (int err = AfxCheckFault(EFault::SetStatus))
        AfxThrowOsFileException(err, path);
    // Owner and group first: a chown may clear set-id bits, the chmod sets them back.
    if (::fchown(file.GetHandle(), status.m_uid, status.m_gid) != 0 && errno != EPERM)
        AfxThrowOsFileException(errno, path);
    if (::fchmod(file.GetHandle(), status.m_mode & 07777) != 0)
        AfxThrowOsFileException(errno, path);
    const struct timespec times[2] = {status.m_atime, status.m_mtime};
    if (::futimens(file.GetHandle(), times) != 0)
        AfxThrowOsFileException(errno, path);
}

void AfxSetMode(const CString& strPath, mode_t mode) {
    if (int err = AfxCheckFault(EFault::SetStatus))
        AfxThrowOsFileException(err, strPath);
    if (::chmod(strPath, mode & 07777) != 0)
        AfxThrowOsFileException(errno, strPath);
}

void AfxRenameFile(const CString& strFrom, const CString& strTo) {
    if (int err = AfxCheckFault(EFault::Rename))
        AfxThrowOsFileException(err, strTo);
    if (::rename(strFrom, strTo) != 0)
        AfxThrowOsFileException(errno, strTo);
}

void AfxSyncFolder(const CString& strFolder) {
    const int fd = ::open(strFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename is done; durability of the folder entry is best effort
    ::fsync(fd);
    ::close(fd);
}

CString AfxResolveLinks(const CString& strPath) {
    char buf[PATH_MAX];
    if (::realpath(strPath, buf))
        return CString(buf);
    return strPath;
}

CString AfxFolderOf(const CString& strPath) {
    const std::string& s = strPath.Str();
    const auto slash = s.find_last_of('/');
    if (slash == std::string::npos)
        return CString(".");
    if (slash == 0)
        return CString("/");
    return CString(s.substr(0, slash));
}

bool AfxIsWritableFolder(const CString& strFolder) {
    return ::access(strFolder, W_OK | X_OK) == 0;
}
