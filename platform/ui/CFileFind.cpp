#include "CFileFind.h"

#include <sys/stat.h>

BOOL CFileFind::FindFile(const char* pszName) {
    struct stat st {};
    // A dangling link is an entry too, as the find-first search sees it.
    m_bFound = pszName && *pszName && ::lstat(pszName, &st) == 0;
    m_bDirectory = false;
    if (m_bFound) {
        struct stat target {};
        m_bDirectory = S_ISDIR(st.st_mode) ||
                       (S_ISLNK(st.st_mode) && ::stat(pszName, &target) == 0 &&
                        S_ISDIR(target.st_mode));
    }
    return m_bFound;
}

BOOL CFileFind::FindNextFile() {
    // One name, one entry: there is never a further one.
    return FALSE;
}

BOOL CFileFind::IsDirectory() const {
    return m_bFound && m_bDirectory;
}
