// What a command works on when folders may be given (-r): the arguments in
// their order, each folder replaced by the regular files below it, in the
// byte order of their names, depth first. Links met inside a folder are not
// followed, and anything else that is not a regular file is listed only to
// be reported. The program's own working copies and redo records, and its
// own executables, are left out without a word: they are not the user's
// files. A file reached twice (a second hard link, a folder given twice) is
// listed once.
#pragma once

#include "CString.h"

#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct CWorkItem {
    enum class EKind {
        File,    // to be worked on: a regular file found below, or an argument as given
        Skipped, // found below but not a regular file: reported, left alone
        Error,   // a folder that could not be read
    };
    EKind eKind;
    CString strPath;
    CString strText; // Skipped and Error: what to report
};

class CFolderWalk {
public:
    // A folder (links followed: the user named it) is walked; anything else,
    // including a name that does not exist, is taken as given, for the
    // command to accept or refuse as it would without -r.
    void Add(const CString& strArgument);
    // Taken as given whatever it is: the command line without -r.
    void AddAsGiven(const CString& strArgument) {
        m_items.push_back(CWorkItem{CWorkItem::EKind::File, strArgument, CString()});
    }
    const std::vector<CWorkItem>& Items() const { return m_items; }
    bool HasFiles() const;

private:
    using CIdentity = std::pair<dev_t, ino_t>;
    void Walk(const std::string& folder);
    void Report(CWorkItem::EKind eKind, const std::string& path, const CString& strText);

    std::vector<CWorkItem> m_items;
    std::set<CIdentity> m_files;
    std::set<CIdentity> m_folders;
};
