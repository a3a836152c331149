// Path and folder services the working copy needs beyond CFile.
#pragma once

#include "CFile.h"

// Creates a new file in the folder, exclusively, readable by its owner only,
// named prefix + a unique part + suffix; never follows a planted link.
// Returns the open descriptor and the path; raises CFileException.
int AfxCreateUniqueFile(const CString& strFolder, const char* pszPrefix, const char* pszSuffix,
                        CString& rPath);
// Gives the open file the mode, owner and group (where allowed) and the
// access and modification times of the status record.
void AfxApplyStatus(CFile& file, const CFileStatus& status);
// Adds the owner's write bit when it lacks one; for writing a read-only file in place.
void AfxSetMode(const CString& strPath, mode_t mode);
// rename(2) with the layer's fault seam; raises CFileException.
void AfxRenameFile(const CString& strFrom, const CString& strTo);
// Makes a rename in the folder durable.
void AfxSyncFolder(const CString& strFolder);
// The file a path finally names, links followed; the path itself when it
// cannot be resolved.
CString AfxResolveLinks(const CString& strPath);
CString AfxFolderOf(const CString& strPath);
bool AfxIsWritableFolder(const CString& strFolder);
