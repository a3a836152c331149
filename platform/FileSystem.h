// Path and folder services the working copy needs beyond CFile.
#pragma once

#include "CFile.h"

#include <functional>
#include <string>

// Creates a new file in the folder, exclusively and without following a
// link, readable by its owner only, named prefix + six letters or digits +
// suffix; a name already taken is never opened, another one is tried.
// Returns the open descriptor and the path; raises CFileException.
int AfxCreateUniqueFile(const CString& strFolder, const char* pszPrefix, const char* pszSuffix,
                        CString& rPath);
// A file with no name in the folder (O_TMPFILE), readable by its owner only,
// gone by itself if the process dies; -1 where the file system has no such
// files (the caller then takes a named one). Raises on other failures.
int AfxCreateUnnamedFile(const CString& strFolder);
// Gives a file made by AfxCreateUnnamedFile a name of the AfxCreateUniqueFile
// form; never replaces anything that is there.
void AfxLinkUniqueName(int fd, const CString& strFolder, const char* pszPrefix,
                       const char* pszSuffix, CString& rPath);
// The same under one given name; raises (fileExists as accessDenied) when taken.
void AfxLinkFile(int fd, const CString& strPath);

// Owner and group; false when the system does not let us give them.
bool AfxSetOwner(CFile& file, uid_t uid, gid_t gid);
// The permission bits (set-id and sticky included).
void AfxSetMode(CFile& file, mode_t mode);
// Access and modification times, to the nanosecond.
void AfxSetTimes(CFile& file, const struct timespec& atime, const struct timespec& mtime);
// Owner and group (which must be allowed), mode and times of the record.
void AfxApplyStatus(CFile& file, const CFileStatus& status);
// Copies every extended attribute of one open file to another: user ones,
// POSIX ACLs (system.posix_acl_*), security labels. False when the system
// would not let us set one (security.* for an ordinary user, a file system
// without them); raises on any other failure.
bool AfxCopyExtendedAttributes(CFile& from, CFile& to);

// Calls fn(offset, length) for every range of the open file that holds data,
// in order; the ranges between are holes, which read as zeros and take no
// disk space. A file system that cannot tell reports one range: all of it.
void AfxForEachDataRange(CFile& file, ULONGLONG nLength,
                         const std::function<void(ULONGLONG, ULONGLONG)>& fn);
// The same over [nStart, nEnd) only.
void AfxForEachDataRange(CFile& file, ULONGLONG nStart, ULONGLONG nEnd,
                         const std::function<void(ULONGLONG, ULONGLONG)>& fn);

// Copies [nOffset, nOffset + nLength) of one open file into another at the
// same offsets, the ranges that hold data only, so holes stay holes where
// the target's length already covers them. The kernel copies
// (copy_file_range, which shares blocks where the file system can); where it
// cannot (another file system, no support), read and write do. Raises
// endOfFile when the source ends early.
void AfxCopyRange(CFile& from, CFile& to, ULONGLONG nOffset, ULONGLONG nLength);
// Starts writing a range of the file's cached pages to the disk without
// waiting, so a later flush has little left to do. Raises what the start
// of the writing meets (a full disk); where the system has no such call,
// nothing happens.
void AfxStartWriteback(CFile& file, ULONGLONG nOffset, ULONGLONG nLength);

// True when a bare file name has the AfxCreateUniqueFile form for the prefix and suffix.
bool AfxIsUniqueName(const std::string& name, const std::string& prefix,
                     const std::string& suffix);
// Removes the files of the AfxCreateUniqueFile form in the folder that belong
// to us and that no live process holds locked: copies a killed run left.
void AfxRemoveStaleCopies(const CString& strFolder, const char* pszPrefix,
                          const char* pszSuffix);

// rename(2) with the layer's fault seam; raises CFileException.
void AfxRenameFile(const CString& strFrom, const CString& strTo);
// Makes a new name, rename or removal in the folder durable.
void AfxSyncFolder(const CString& strFolder);
// The file a path finally names, links followed; the path itself when it
// cannot be resolved.
CString AfxResolveLinks(const CString& strPath);
CString AfxFolderOf(const CString& strPath);
bool AfxIsWritableFolder(const CString& strFolder);
