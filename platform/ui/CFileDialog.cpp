#include "CFileDialog.h"

#include "CWinApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <cstring>

namespace {
// "Text\0*.*;*.txt\0...\0\0" as Qt's filter list. "*.*" is the Windows way
// of saying every file; on Linux that is "*", so names without a dot match too.
QStringList NameFilters(const char* pszFilter) {
    QStringList filters;
    for (const char* p = pszFilter; p && *p;) {
        const QString text = QString::fromUtf8(p);
        p += std::strlen(p) + 1;
        QStringList patterns = QString::fromUtf8(p).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        p += std::strlen(p) + 1;
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        filters << text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// Qt 6 names a folder's kind under a context its Chinese catalogue lacks;
// the catalogue has the dialog's own word for it.
class CFolderKindProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir())
            return QCoreApplication::translate("QFileDialog", info.isRoot() ? "Drive" : "Folder");
        return QFileIconProvider::type(info);
    }
};
} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_ofn{dwFlags, nullptr, nullptr, lpszDefExt}, m_bOpenFileDialog(bOpenFileDialog),
      m_strFileName(lpszFileName), m_pParentWnd(pParentWnd) {
    // The constructor's filter separates its parts with '|'; m_ofn's with zero bytes.
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        for (char& c : m_strFilter)
            if (c == '|')
                c = '\0';
        m_strFilter.push_back('\0');
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

INT_PTR CFileDialog::DoModal() {
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QWidget* pOwnerWidget = pOwner ? pOwner->GetSafeWidget() : QApplication::activeWindow();
    // The system's own title for an open dialog on a Simplified-Chinese desktop.
    const char* pszTitle =
        m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_bOpenFileDialog ? "打开" : "另存为");
    CFolderKindProvider folderKinds; // outlives the dialog that uses it
    QFileDialog dlg(pOwnerWidget, QString::fromUtf8(pszTitle));
    // The desktop's own dialog where it offers one (a portal, GTK, KDE);
    // Qt's otherwise.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setIconProvider(&folderKinds);
    dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode((m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
    if (m_ofn.lpstrDefExt)
        dlg.setDefaultSuffix(QString::fromUtf8(m_ofn.lpstrDefExt));
    if (const QStringList filters = NameFilters(m_ofn.lpstrFilter); !filters.isEmpty())
        dlg.setNameFilters(filters);
    if (!m_strFileName.IsEmpty())
        dlg.selectFile(QFile::decodeName(m_strFileName.GetString()));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return IDCANCEL;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(dlg.selectedFiles().first()));
    m_strPathName = CString(path.constData(), static_cast<int>(path.size()));
    return IDOK;
}
