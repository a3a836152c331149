/*
 * Turns a Qt drag's mime data into the list of local file names behind an HDROP, and gives that
 * list to dialog code through DragQueryFileA and DragFinish. AfxDroppedFiles tries the URL list
 * first and falls back to lines of text. Each name is kept as raw file-system bytes, not as
 * decoded text. After DragFinish the handle answers 0 to every query.
 */
#include "DropFiles.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstring>

namespace {
// The path's own bytes: percent-decoding the raw URI keeps a name that is
// not valid UTF-8 exactly as the file system has it.
bool LocalPath(const QUrl& url, CString& rPath) {
    if (!url.isLocalFile())
        return false;
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // An empty path gives no file rather than an empty name.
    if (raw.isEmpty())
        return false;
    rPath = CString(raw.constData(), static_cast<int>(raw.size()));
    return true;
}
} // namespace

std::vector<CString> AfxDroppedFiles(const QMimeData& data) {
    std::vector<CString> files;
    CString path;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls())
            if (LocalPath(url, path))
                files.push_back(path);
        // Only a URL list that yields at least one local file ends the search; one holding only
        // remote URLs falls through to the text.
        if (!files.empty())
            return files;
    }
    if (data.hasText()) {
        // Each line is trimmed, so a CRLF line end or surrounding blanks drop away; a line that is
        // neither a file URI nor an absolute path is skipped.
        const QStringList lines = data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString line : lines) {
            line = line.trimmed();
            if (line.startsWith(QLatin1String("file:"))) {
                if (LocalPath(QUrl(line), path))
                    files.push_back(path);
            } else if (line.startsWith(QLatin1Char('/'))) {
                // A plain path is taken as UTF-8, while a URI's percent escapes can carry any
                // byte.
                const QByteArray bytes = line.toUtf8();
                files.emplace_back(bytes.constData(), static_cast<int>(bytes.size()));
            }
        }
    }
    return files;
}

UINT DragQueryFileA(HDROP hDrop, UINT iFile, char* pszFile, UINT cch) {
    if (!hDrop || hDrop->bFinished)
        return 0;
    // The all-ones index asks for the file count; it has to be tested before the range check,
    // which it would otherwise fail.
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->files.size());
    if (iFile >= hDrop->files.size())
        return 0;
    const CString& name = hDrop->files[iFile];
    const UINT nLength = static_cast<UINT>(name.GetLength());
    // With no buffer, the name's length without the terminator is returned so the caller can size
    // one.
    if (!pszFile || cch == 0)
        return nLength;
    // cch counts the terminator. With cch 5 and a 7-byte name, 4 bytes and a '\0' are copied and 4
    // is returned, so the name is cut short.
    const UINT nCopy = std::min(nLength, cch - 1);
    std::memcpy(pszFile, name.GetString(), nCopy);
    pszFile[nCopy] = '\0';
    return nCopy;
}

void DragFinish(HDROP hDrop) {
    // The drop's memory belongs to the dispatch that made it; this only ends its use.
    if (hDrop) {
        hDrop->files.clear();
        hDrop->bFinished = true;
    }
}
