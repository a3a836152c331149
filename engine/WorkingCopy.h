// The copy an operation works on, so the user's file is never half-written:
// it is either as it was or completely replaced, whatever fails and whenever
// the process dies.
//
// The copy is made exclusively, under a unique name, readable by its owner
// only, in the user's file's own folder (so the final step is a rename on one
// file system, and a small memory-backed temporary folder never has to hold a
// large file). Where that folder cannot be written, the temporary folder
// holds it. A file with several hard links, or in a folder we cannot write,
// is rewritten in place, but only after the complete new content is on disk;
// if that fails, the copy is kept and its path reported.
#pragma once

#include "CFile.h"

class CWorkingCopy {
public:
    static constexpr const char* PREFIX = "$$zandrovelkis$$";
    static constexpr const char* SUFFIX = ".tmp";

    explicit CWorkingCopy(const CString& strUserFile);
    // Removes the copy unless it was committed or had to be kept.
    ~CWorkingCopy();
    CWorkingCopy(const CWorkingCopy&) = delete;
    CWorkingCopy& operator=(const CWorkingCopy&) = delete;

    // Opens and locks the user's file (refusing anything but a regular file),
    // saves its status and copies it to the working copy.
    void Prepare();
    // The working copy, open for reading and writing.
    CFile& File() { return m_fileCopy; }
    const CString& GetPath() const { return m_strCopy; }

    // Makes the working copy the user's file, with the saved mode, owner,
    // group and times. False, with nothing changed, when the user's file was
    // changed by someone else since Prepare.
    bool CopyBack();
    // Drops the working copy; the user's file stays as it was.
    void Discard();

private:
    bool UserFileUnchanged() const;
    void ReplaceByRename();
    void RewriteInPlace();

    CString m_strUserFile;
    CString m_strTarget; // the file the path finally names: a link stays a link
    CFile m_fileUser;
    CFile m_fileCopy;
    CString m_strCopy;
    CFileStatus m_statusSaved;
    bool m_bInPlace = false;
};
