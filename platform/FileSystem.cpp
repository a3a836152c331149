/*
 * Supplies the steps for writing a file by way of a copy. A copy is either created unnamed with
 * O_TMPFILE and then linked under a unique or final name, or created directly under a unique name
 * with O_EXCL. Owner, mode, times and extended attributes are carried over, and data ranges are
 * copied while holes are skipped, using copy_file_range with read and write as the fallback.
 * Writeback can be started early, the copy renamed or linked into place, and the folder synced.
 * Copies left behind, recognised by prefix, six unique characters and suffix, are removed when no
 * one holds them locked.
 */
#include "FileSystem.h"

#include "FaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {
// AfxIsUniqueName expects exactly this many unique characters, so only names of this length are
// recognised as copies.
constexpr int kUniqueLen = 6;
constexpr int kNameTries = 100;
constexpr char kUniqueChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// An empty folder means the current one: "" becomes "./", "/tmp" becomes "/tmp/", and "/tmp/"
// stays as it is.
std::string FolderSlash(const CString& strFolder) {
    std::string folder = strFolder.Str();
    if (folder.empty())
        folder.assign(1, '.');
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// A planted name from the test seam first, else six random letters or digits.
std::string UniquePart() {
    std::string part = AfxTakeUniqueName();
    if (!part.empty())
        return part;
    // If getrandom does not deliver all six bytes, rand fills them. Each byte picks a character
    // modulo 62; for example, byte 200 gives index 14, which is 'O'.
    unsigned char bytes[kUniqueLen];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (auto& b : bytes)
            b = static_cast<unsigned char>(std::rand());
    for (unsigned char b : bytes)
        part += kUniqueChars[b % (sizeof kUniqueChars - 1)];
    return part;
}

// This path names the open file even when it has no name, and linkat with AT_SYMLINK_FOLLOW links
// the file itself instead of the magic link.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}
} // namespace

// Returns the new descriptor, opened read-write with mode 0600, and puts its path in rPath. Only
// EEXIST leads to a new name; after 100 names that all exist it throws EEXIST.
int AfxCreateUniqueFile(const CString& strFolder, const char* pszPrefix, const char* pszSuffix,
                        CString& rPath) {
    const std::string folder = FolderSlash(strFolder);
    if (int err = AfxCheckFault(EFault::Open))
        AfxThrowOsFileException(err, CString(folder));
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = folder + pszPrefix + UniquePart() + pszSuffix;
        // O_EXCL | O_NOFOLLOW: a file or link planted at the name fails the open.
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            rPath = CString(name);
            return fd;
        }
        if (errno != EEXIST)
            AfxThrowOsFileException(errno, CString(folder));
    }
    AfxThrowOsFileException(EEXIST, CString(folder));
}

// Returns -1 with errno set when unnamed files are not available here or when the fault is
// injected, so the caller can take the named way; any other error throws.
int AfxCreateUnnamedFile(const CString& strFolder) {
    if (int err = AfxCheckFault(EFault::TempFile)) {
        errno = err;
        return -1;
    }
    const int fd = ::open(strFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Kernels and file systems without unnamed files answer with one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
        return -1;
    AfxThrowOsFileException(errno, strFolder);
}

// Gives an open, usually unnamed, file a fresh unique name, trying up to 100 names just as
// AfxCreateUniqueFile does.
void AfxLinkUniqueName(int fd, const CString& strFolder, const char* pszPrefix,
                       const char* pszSuffix, CString& rPath) {
    const std::string folder = FolderSlash(strFolder);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = folder + pszPrefix + UniquePart() + pszSuffix;
        // linkat never replaces: a planted name is simply taken as taken.
        if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            rPath = CString(name);
            return;
        }
        if (errno != EEXIST)
            AfxThrowOsFileException(errno, CString(folder));
    }
    AfxThrowOsFileException(EEXIST, CString(folder));
}

// Counts as a Rename for the fault seam. Unlike rename, linkat fails with EEXIST if strPath
// already exists.
void AfxLinkFile(int fd, const CString& strPath) {
    if (int err = AfxCheckFault(EFault::Rename))
        AfxThrowOsFileException(err, strPath);
    if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, strPath, AT_SYMLINK_FOLLOW) != 0)
        AfxThrowOsFileException(errno, strPath);
}

// EPERM, for example when giving a file to another user without privilege, returns false so the
// caller decides; other errors throw.
bool AfxSetOwner(CFile& file, uid_t uid, gid_t gid) {
    if (int err = AfxCheckFault(EFault::SetStatus))
        AfxThrowOsFileException(err, file.GetFilePath());
    if (::fchown(file.GetHandle(), uid, gid) == 0)
        return true;
    if (errno == EPERM)
        return false;
    AfxThrowOsFileException(errno, file.GetFilePath());
}

void AfxSetMode(CFile& file, mode_t mode) {
    if (int err = AfxCheckFault(EFault::SetStatus))
        AfxThrowOsFileException(err, file.GetFilePath());
    // Masking with 07777 drops the file-type bits that st_mode carries.
    if (::fchmod(file.GetHandle(), mode & 07777) != 0)
        AfxThrowOsFileException(errno, file.GetFilePath());
}

void AfxSetTimes(CFile& file, const struct timespec& atime, const struct timespec& mtime) {
    if (int err = AfxCheckFault(EFault::SetStatus))
        AfxThrowOsFileException(err, file.GetFilePath());
    // Element 0 is the access time and element 1 the modification time; ctime cannot be set and is
    // updated by this very call.
    const struct timespec times[2] = {atime, mtime};
    if (::futimens(file.GetHandle(), times) != 0)
        AfxThrowOsFileException(errno, file.GetFilePath());
}

// Here a refused chown is an error: the copy must end up with the original owner.
void AfxApplyStatus(CFile& file, const CFileStatus& status) {
    // Owner and group first: a chown may clear set-id bits, the chmod sets them back.
    if (!AfxSetOwner(file, status.m_uid, status.m_gid))
        AfxThrowOsFileException(EPERM, file.GetFilePath());
    AfxSetMode(file, status.m_mode);
    AfxSetTimes(file, status.m_atime, status.m_mtime);
}

// Returns false when some attribute could not be set because of permission or lack of support;
// other failures throw. The name buffer grows fourfold on ERANGE (1024, then 4096, then 16384)
// until the list fits.
bool AfxCopyExtendedAttributes(CFile& from, CFile& to) {
    std::vector<char> names(1024);
    ssize_t n;
    while ((n = ::flistxattr(from.GetHandle(), names.data(), names.size())) < 0 &&
           errno == ERANGE)
        names.resize(names.size() * 4);
    if (n < 0) {
        if (errno == ENOTSUP)
            return true; // nothing of the kind on this file system
        AfxThrowOsFileException(errno, from.GetFilePath());
    }
    bool bAll = true;
    std::vector<char> value(256);
    // The names are separated by NUL bytes: for "user.a\0user.b\0" with n = 14, i visits 0 and
    // then 7.
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(&names[i])) + 1) {
        const char* name = &names[i];
        ssize_t nValue;
        while ((nValue = ::fgetxattr(from.GetHandle(), name, value.data(), value.size())) < 0 &&
               errno == ERANGE)
            value.resize(value.size() * 4);
        if (nValue < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            AfxThrowOsFileException(errno, from.GetFilePath());
        }
        if (::fsetxattr(to.GetHandle(), name, value.data(), static_cast<size_t>(nValue), 0) != 0) {
            if (errno != EPERM && errno != ENOTSUP && errno != EACCES)
                AfxThrowOsFileException(errno, from.GetFilePath());
            bAll = false;
        }
    }
    return bAll;
}

// Covers the file from offset 0 up to nLength.
void AfxForEachDataRange(CFile& file, ULONGLONG nLength,
                         const std::function<void(ULONGLONG, ULONGLONG)>& fn) {
    AfxForEachDataRange(file, 0, nLength, fn);
}

// Calls fn(offset, length) for each data extent inside [nStart, nEnd), clipped to that range. For
// example, with data at 10..30 and 60..100 and the range 0..80, it calls fn(10, 20) and then
// fn(60, 20). The lseeks move the file position, so callers seek again before reading.
void AfxForEachDataRange(CFile& file, ULONGLONG nStart, ULONGLONG nEnd,
                         const std::function<void(ULONGLONG, ULONGLONG)>& fn) {
    const int fd = file.GetHandle();
    ULONGLONG pos = nStart;
    while (pos < nEnd) {
        const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                return; // a hole to the end
            // No SEEK_DATA here: treat what is left as data.
            fn(pos, nEnd - pos);
            return;
        }
        if (static_cast<ULONGLONG>(data) >= nEnd)
            return;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || static_cast<ULONGLONG>(hole) > nEnd)
            hole = static_cast<off_t>(nEnd);
        fn(static_cast<ULONGLONG>(data), static_cast<ULONGLONG>(hole - data));
        pos = static_cast<ULONGLONG>(hole);
    }
}

// The name must be exactly prefix, then six characters from kUniqueChars, then suffix: with prefix
// "~" and suffix ".tmp", "~Ab3xY9.tmp" matches and "~Ab3xY.tmp" does not.
bool AfxIsUniqueName(const std::string& name, const std::string& prefix,
                     const std::string& suffix) {
    if (name.size() != prefix.size() + kUniqueLen + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + kUniqueLen; ++i)
        if (std::string_view(kUniqueChars).find(name[i]) == std::string_view::npos)
            return false;
    return true;
}

namespace {
// The answers of a kernel or file system that cannot copy between these two
// files: read and write can.
bool CannotCopyHere(int err) {
    return err == EXDEV || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// Copies in 1 MiB pieces through a buffer no larger than nLength, seeking both files to the same
// offset so the data land where they were in the source.
void CopyByReadWrite(CFile& from, CFile& to, ULONGLONG nOffset, ULONGLONG nLength) {
    constexpr size_t kPiece = 1u << 20;
    std::vector<BYTE> buf(static_cast<size_t>(std::min<ULONGLONG>(nLength, kPiece)));
    for (ULONGLONG done = 0; done < nLength;) {
        const size_t n = static_cast<size_t>(std::min<ULONGLONG>(nLength - done, kPiece));
        from.Seek(static_cast<LONGLONG>(nOffset + done), CFile::begin);
        from.ReadExactly(buf.data(), n);
        to.Seek(static_cast<LONGLONG>(nOffset + done), CFile::begin);
        to.Write(buf.data(), n);
        done += n;
    }
}
} // namespace

// Only ranges holding data are copied; bytes of the destination inside holes are left as they are.
// copy_file_range advances in and out by itself. A result of 0 means the source ended early, which
// is reported as endOfFile.
void AfxCopyRange(CFile& from, CFile& to, ULONGLONG nOffset, ULONGLONG nLength) {
    bool bKernel = true;
    AfxForEachDataRange(from, nOffset, nOffset + nLength, [&](ULONGLONG off, ULONGLONG len) {
        loff_t in = static_cast<loff_t>(off), out = static_cast<loff_t>(off);
        const loff_t end = static_cast<loff_t>(off + len);
        while (bKernel && in < end) {
            ssize_t n;
            if (const int err = AfxCheckFault(EFault::CopyRange)) {
                errno = err;
                n = -1;
            } else {
                n = ::copy_file_range(from.GetHandle(), &in, to.GetHandle(), &out,
                                      static_cast<size_t>(end - in), 0);
            }
            if (n > 0)
                continue;
            if (n == 0)
                AfxThrowFileException(CFileException::endOfFile, 0, from.GetFilePath());
            if (errno == EINTR)
                continue;
            if (!CannotCopyHere(errno))
                AfxThrowOsFileException(errno, to.GetFilePath());
            // Once the kernel cannot copy between these files, bKernel stays false, so this range
            // and every later one go through read and write.
            bKernel = false;
        }
        // in has already advanced past whatever the kernel copied, so only the rest goes through
        // read and write.
        if (in < end)
            CopyByReadWrite(from, to, static_cast<ULONGLONG>(in), static_cast<ULONGLONG>(end - in));
    });
}

// SYNC_FILE_RANGE_WRITE only starts writeback of dirty pages and returns at once; answers meaning
// "not supported here" are ignored.
void AfxStartWriteback(CFile& file, ULONGLONG nOffset, ULONGLONG nLength) {
    // Never with a wait: a wait takes a write error for itself, and the
    // flush that decides whether the copy may replace the file must see it.
    if (::sync_file_range(file.GetHandle(), static_cast<off64_t>(nOffset),
                          static_cast<off64_t>(nLength), SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP)
        AfxThrowOsFileException(errno, file.GetFilePath());
}

// Reads all the names first and closes the folder before changing it. Each candidate is opened
// with O_NOFOLLOW and O_NONBLOCK, so a link is not followed and a FIFO does not block. It is
// unlinked only when it is our own regular file, no one else holds its lock, and lstat shows the
// name still points to the same inode and device.
void AfxRemoveStaleCopies(const CString& strFolder, const char* pszPrefix,
                          const char* pszSuffix) {
    DIR* dir = ::opendir(strFolder);
    if (!dir)
        return;
    const std::string folder = FolderSlash(strFolder);
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir))
        if (AfxIsUniqueName(e->d_name, pszPrefix, pszSuffix))
            stale.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : stale) {
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {}, stName {};
        // A live run holds its copy locked from the moment it is made; only
        // our own regular files, still under that name, are touched.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &stName) == 0 &&
            stName.st_ino == st.st_ino && stName.st_dev == st.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// rename replaces any existing strTo in one step; both paths must be on the same file system.
void AfxRenameFile(const CString& strFrom, const CString& strTo) {
    if (int err = AfxCheckFault(EFault::Rename))
        AfxThrowOsFileException(err, strTo);
    if (::rename(strFrom, strTo) != 0)
        AfxThrowOsFileException(errno, strTo);
}

// fsync on the folder makes the new entry from a rename or link durable; its result is ignored.
void AfxSyncFolder(const CString& strFolder) {
    const int fd = ::open(strFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the change is made; durability of the folder entry is best effort
    ::fsync(fd);
    ::close(fd);
}

// realpath gives an absolute path with every link resolved; when it fails, for example because the
// path does not exist, strPath comes back unchanged.
CString AfxResolveLinks(const CString& strPath) {
    char buf[PATH_MAX];
    if (::realpath(strPath, buf))
        return CString(buf);
    return strPath;
}

// For example, "a.txt" gives ".", "/a.txt" gives "/", and "/home/u/a.txt" gives "/home/u".
CString AfxFolderOf(const CString& strPath) {
    const std::string& s = strPath.Str();
    const auto slash = s.find_last_of('/');
    if (slash == std::string::npos)
        return CString(".");
    if (slash == 0)
        return CString("/");
    return CString(s.substr(0, slash));
}

// Creating an entry needs both write and search permission on the folder; access checks them with
// the real user and group ids.
bool AfxIsWritableFolder(const CString& strFolder) {
    return ::access(strFolder, W_OK | X_OK) == 0;
}
