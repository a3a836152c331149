// A failed file operation, with the cause the framework's message table knows.
#pragma once

#include "CException.h"

class CFileException : public CException {
public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(int cause = none, long lOsError = -1, const CString& strFileName = CString())
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}

    // The framework's text for the cause, %1 replaced by the file name
    // (or "一未命名文件" when none is known), followed on the same line by a
    // note on where a complete copy was kept, if one was.
    CString GetErrorMessage() const override;
    const char* what() const noexcept override { return "CFileException"; }

    static int OsErrorToException(long lOsError);
    static CString CauseText(int cause);

    int m_cause;
    long m_lOsError;
    CString m_strFileName;
    // Set when an in-place rewrite stopped half way: the record that holds the
    // complete new content and finishes the rewrite at the next run.
    CString m_strKeptCopy;
};

[[noreturn]] void AfxThrowFileException(int cause, long lOsError = -1,
                                        const CString& strFileName = CString());
// Raises the exception for errno value err on the given file.
[[noreturn]] void AfxThrowOsFileException(int err, const CString& strFileName);
