// What makes an in-place rewrite recoverable. Before the first byte of the
// user's file changes, its complete new content is on disk under a name that
// says which file it is pending for, followed by a digest of every 4 KiB
// chunk of the old and of the new content. A run that dies half way leaves
// the record; the next run that meets the file proves that every chunk is
// still old or already new (anything else means someone changed the file
// since) and then finishes the rewrite. Nothing here is ever guessed.
#pragma once

#include "CFile.h"
#include "Md5.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class ERedo {
    None,     // no interrupted rewrite of this file
    Finished, // one was found and finished
    Kept,     // one was found but could not be proven or finished: the record stays
};

class CRedoRecord {
public:
    static constexpr ULONGLONG CHUNK = 4096;
    using CDigest = std::array<unsigned char, 16>;

    // The record's path for a file (device, inode) in a folder.
    static CString PathFor(const CString& strFolder, dev_t dev, ino_t ino);
    // True when a bare file name has the form PathFor gives records.
    static bool IsRecordName(const std::string& name);

    // The digest of every chunk of an open file's first nLength bytes; holes
    // are not read.
    static std::vector<CDigest> Digests(CMd5& md5, CFile& file, ULONGLONG nLength);

    // Turns a working copy that holds the complete new content into a record:
    // appends the chunk digests and what must be given back afterwards (the
    // saved mode and times). Returns which chunks of the user's file must be
    // written. The caller flushes and names it.
    static std::vector<bool> Append(CMd5& md5, CFile& copy, CFile& user,
                                    const std::vector<CDigest>& oldDigests,
                                    const CFileStatus& saved);

    // Writes the marked chunks from the record into the target (blocks
    // reserved first, so a full disk fails before anything changes), sets the
    // length and flushes. bStarted turns true just before the first change.
    static void Apply(CFile& target, CFile& record, ULONGLONG nNew,
                      const std::vector<bool>& toWrite, bool& bStarted);

    // The target open for writing: itself when it is, else (the owner's
    // read-only file) the same inode opened again through its descriptor,
    // never through its path, after adding the owner's write bit, which the
    // caller takes away again (bModeAdded).
    static CFile& Writable(CFile& target, CFile& reopened, mode_t mode, bool& bModeAdded);

    // Finishes the interrupted rewrite the record at strRecord describes on
    // the open, locked target (writable, or the owner's read-only file).
    // rMessage says what happened; rWarning what could not be given back.
    static ERedo Finish(CFile& target, const CString& strRecord, CString& rMessage,
                        CString& rWarning);
};
