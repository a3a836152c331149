#include "CEdit.h"

#include "Encoding.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace {
// Bytes of the text in the ANSI code page; a character GBK has no form for
// counts as a double-byte one (the transfer refuses it later, with a message).
int AnsiLength(const QString& text) {
    CString ansi;
    if (AfxUtf8ToAnsi(text.toUtf8().toStdString(), ansi))
        return ansi.GetLength();
    int n = 0;
    for (QChar ch : text)
        n += ch.unicode() < 0x80 ? 1 : 2;
    return n;
}

class CAnsiLimitValidator : public QValidator {
public:
    CAnsiLimitValidator(int nBytes, QObject* pParent) : QValidator(pParent), m_nBytes(nBytes) {}
    State validate(QString& input, int&) const override {
        return AnsiLength(input) > m_nBytes ? Invalid : Acceptable;
    }

private:
    int m_nBytes;
};

QLineEdit* Edit(QWidget* p) {
    return qobject_cast<QLineEdit*>(p);
}
} // namespace

void CEdit::SetPasswordChar(char ch) {
    QLineEdit* pEdit = Edit(m_pWidget);
    if (!pEdit)
        return;
    if (ch == 0) {
        pEdit->setEchoMode(QLineEdit::Normal);
        return;
    }
    // Qt takes a custom mask character only from a style sheet.
    pEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                             .arg(static_cast<unsigned char>(ch)));
    pEdit->setEchoMode(QLineEdit::Normal);
    pEdit->setEchoMode(QLineEdit::Password);
}

int CEdit::GetPasswordChar() const {
    QLineEdit* pEdit = Edit(m_pWidget);
    if (!pEdit || pEdit->echoMode() == QLineEdit::Normal)
        return 0;
    QStyleOptionFrame opt;
    opt.initFrom(pEdit);
    return pEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, pEdit);
}

void CEdit::LimitText(int nBytes) {
    QLineEdit* pEdit = Edit(m_pWidget);
    if (!pEdit || nBytes == m_nLimitBytes)
        return;
    m_nLimitBytes = nBytes;
    pEdit->setValidator(nBytes > 0 ? new CAnsiLimitValidator(nBytes, pEdit) : nullptr);
}

void CEdit::SetSel(int nStart, int nEnd) {
    QLineEdit* pEdit = Edit(m_pWidget);
    if (!pEdit)
        return;
    if (nStart == 0 && nEnd == -1)
        pEdit->selectAll();
    else
        pEdit->setSelection(nStart, nEnd - nStart);
}
