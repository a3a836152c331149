// The copy an operation works on, so the user's file is never half-written:
// it is either as it was or completely replaced, whatever fails and whenever
// the process dies.
//
// The copy has no name while it is made (O_TMPFILE; where the file system has
// no such files, a unique name, created exclusively, readable by its owner
// only, and locked while in use, so a later run removes it if a kill left it).
// It lives in the user's file's own folder, and replaces the file by a
// rename. Where that cannot keep the file what it was (several hard links, a
// folder we cannot write, an owner, group or attribute we cannot give a new
// file), the file is rewritten in place through the descriptor locked at the
// start, but only once a redo record holds the complete new content; see
// RedoRecord.h.
#pragma once

#include "CFile.h"
#include "RedoRecord.h"

#include <vector>

class CWorkingCopy {
public:
    static constexpr const char* PREFIX = "$$zandrovelkis$$";
    static constexpr const char* SUFFIX = ".tmp";

    explicit CWorkingCopy(const CString& strUserFile);
    // Removes the copy unless it was committed or had to be kept.
    ~CWorkingCopy();
    CWorkingCopy(const CWorkingCopy&) = delete;
    CWorkingCopy& operator=(const CWorkingCopy&) = delete;

    // Opens and locks the user's file. Refuses anything but a regular file,
    // and a file the caller may not write and does not own (access denied).
    // Saves its status before anything reads it. Finishes an interrupted
    // in-place rewrite of the file first, if there is a provable one.
    void Open();
    const CFileStatus& GetSavedStatus() const { return m_statusSaved; }
    // What Open found of an interrupted rewrite, and its message.
    ERedo GetRedo() const { return m_eRedo; }
    const CString& GetRedoMessage() const { return m_strRedoMessage; }

    // Opens (unless done) and makes the working copy, empty: the caller
    // writes it in one pass from Source().
    void Prepare();
    // The user's file, open and locked, for reading.
    CFile& Source() { return m_fileUser; }
    // The working copy, open for reading and writing.
    CFile& File() { return m_fileCopy; }
    // Its name; empty while it has none.
    const CString& GetPath() const { return m_strCopy; }
    bool IsInPlace() const { return m_bInPlace; }

    // Makes the working copy the user's file, with the saved mode, owner,
    // group, extended attributes and times. False, with nothing changed,
    // when the user's file was changed by someone else since Open.
    bool CopyBack();
    // After CopyBack: what of the file's status could not be given back
    // although the new content is in place; empty when all was.
    const CString& GetWarning() const { return m_strWarning; }
    // Drops the working copy; the user's file stays as it was.
    void Discard();

    // For the fronts' inspections: finishes an interrupted in-place rewrite
    // of the file the path names, if there is one and it is provable. The
    // message to show, or empty when there was nothing to do (or another
    // operation is working on the file right now).
    static CString FinishInterruptedRewrite(const CString& strPath);
    // True when a bare file name is one this class gives its files: a named
    // working copy or a redo record. Walks over folders leave them alone.
    static bool IsOwnFileName(const std::string& name);
    static ERedo FinishInterruptedRewrite(const CString& strPath, CString& rMessage);

private:
    void FinishRedo();
    void CreateCopy();
    bool UserFileUnchanged() const;
    void ReplaceByRename();
    void RewriteInPlace();

    CString m_strUserFile;
    CString m_strTarget; // the file the path finally names: a link stays a link
    CString m_strCopyFolder;
    CFile m_fileUser;
    CFile m_fileCopy;
    CString m_strCopy;   // the copy's name, while it has one
    CString m_strRecord; // the redo record's name, while it exists
    CFileStatus m_statusSaved;
    bool m_bInPlace = false;
    ERedo m_eRedo = ERedo::None;
    CString m_strRedoMessage;
    CString m_strWarning;
    std::vector<CRedoRecord::CDigest> m_oldDigests;
};
