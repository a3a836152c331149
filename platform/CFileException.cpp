/*
 * Maps errno values to the framework's cause codes and turns a cause code into the user's message.
 * GetErrorMessage takes the cause text, puts the file name in the %1 placeholder, and appends the
 * kept-copy note. The AfxThrow helpers build the exception and throw it.
 */
#include "CFileException.h"

#include <cerrno>
#include <new>

// Any cause code not listed, including generic, gets the text for an unknown error.
CString CFileException::CauseText(int cause) {
    switch (cause) {
    case none:
        return "无错误发生。";
    case fileNotFound:
        return "没有找到 %1。";
    case badPath:
        return "%1 中包含无效的路径。";
    case tooManyOpenFiles:
        return "无法打开 %1 因为太多文件已被打开。";
    case accessDenied:
        return "对 %1 的存取被拒绝。";
    case invalidFile:
        return "一个无效的文件柄与 %1 相关联。";
    case removeCurrentDir:
        return "无法删除 %1 因为它是当前目录。";
    case directoryFull:
        return "该目录已满，无法创建 %1。";
    case badSeek:
        return "对 %1 进行查找失败。";
    case hardIO:
        return "在存取 %1 时一个硬件输入/输出错误被报告。";
    case sharingViolation:
        return "在存取 %1 时发生共享违例。";
    case lockViolation:
        return "在存取 %1 时发生锁违例。";
    case diskFull:
        return "在存取 %1 时磁盘已满。";
    case endOfFile:
        return "试图越过其尾端对 %1 进行读写。";
    case generic:
    default:
        return "在对 %1 进行访问时发生了一个不明错误。";
    }
}

CString CFileException::GetErrorMessage() const {
    // Only the first %1 is replaced; each cause text holds at most one.
    const std::string name = m_strFileName.IsEmpty() ? "一未命名文件" : m_strFileName.Str();
    std::string text = CauseText(m_cause).Str();
    if (auto pos = text.find("%1"); pos != std::string::npos)
        text.replace(pos, 2, name);
    // The note is added only when a rewrite recorded a kept copy, so ordinary failures stay a
    // single sentence.
    if (!m_strKeptCopy.IsEmpty())
        // One line: the command line prints "path<TAB>text".
        text += "改写未能完成；新的完整内容保存在 " + m_strKeptCopy.Str() +
                "，下次检查或处理此文件时会自动完成。";
    return CString(text);
}

// Several errnos share a cause: ENOSPC, EDQUOT and EFBIG all become diskFull, and EISDIR, EROFS
// and ENXIO become accessDenied. Zero becomes none, and any unlisted errno becomes generic.
int CFileException::OsErrorToException(long lOsError) {
    switch (lOsError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EIO:
        return hardIO;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    default:
        return generic;
    }
}

void AfxThrowFileException(int cause, long lOsError, const CString& strFileName) {
    throw CFileException(cause, lOsError, strFileName);
}

// Keeps the raw errno in m_lOsError next to the mapped cause.
void AfxThrowOsFileException(int err, const CString& strFileName) {
    throw CFileException(CFileException::OsErrorToException(err), err, strFileName);
}

void AfxThrowMemoryException() {
    throw CMemoryException();
}
