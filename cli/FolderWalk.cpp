#include "FolderWalk.h"

#include "CFileException.h"
#include "CliText.h"
#include "SystemCalls.h"
#include "WorkingCopy.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {
CString OsErrorText(int err, const std::string& path) {
    return CFileException(CFileException::OsErrorToException(err), err, CString(path))
        .GetErrorMessage();
}

std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}
} // namespace

bool CFolderWalk::HasFiles() const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const CWorkItem& item) { return item.eKind == CWorkItem::EKind::File; });
}

void CFolderWalk::Report(CWorkItem::EKind eKind, const std::string& path, const CString& strText) {
    m_items.push_back(CWorkItem{eKind, CString(path), strText});
}

void CFolderWalk::Add(const CString& strArgument) {
    struct stat st;
    if (::stat(strArgument, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (m_folders.insert({st.st_dev, st.st_ino}).second)
                Walk(strArgument.Str());
            return;
        }
        // The same regular file again, named or found below a folder: once is enough.
        if (S_ISREG(st.st_mode) && !m_files.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    m_items.push_back(CWorkItem{CWorkItem::EKind::File, strArgument, CString()});
}

void CFolderWalk::Walk(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        Report(CWorkItem::EKind::Error, folder, OsErrorText(errno, folder));
        return;
    }
    // All names first, then in byte order: the order of a folder on disk
    // changes with every file added, the order of its names does not.
    std::vector<std::string> names;
    int nReadError = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            nReadError = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    if (nReadError != 0)
        Report(CWorkItem::EKind::Error, folder, OsErrorText(nReadError, folder));
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string path = Join(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            // Gone since the folder was read: nothing of the user's left to do.
            if (errno != ENOENT)
                Report(CWorkItem::EKind::Error, path, OsErrorText(errno, path));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder seen before is a loop (a bind mount) or given twice.
            if (m_folders.insert({st.st_dev, st.st_ino}).second)
                Walk(path);
        } else if (S_ISLNK(st.st_mode)) {
            Report(CWorkItem::EKind::Skipped, path, ZvCliText::kSkippedLink);
        } else if (!S_ISREG(st.st_mode)) {
            Report(CWorkItem::EKind::Skipped, path, ZvCliText::kSkippedNotRegular);
        } else if (CWorkingCopy::IsOwnFileName(name) || AfxIsProgramFile(CString(path))) {
            continue;
        } else if (m_files.insert({st.st_dev, st.st_ino}).second) {
            m_items.push_back(CWorkItem{CWorkItem::EKind::File, CString(path), CString()});
        }
    }
}
