#include "CFileFind.h"

#include <sys/stat.h>

BOOL CFileFind::FindFile(const char* pszName) {
    struct stat st {};
    // A dangling link is an entry too, as the find-first search sees it.
    m_bFound = pszName && *pszName && ::lstat(pszName, &st) == 0;
    return m_bFound;
}
