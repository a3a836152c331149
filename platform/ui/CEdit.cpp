#include "CEdit.h"

#include "Encoding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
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
    // What was typed or pasted ends at the cursor: as a system edit does,
    // keep as much of it as fits and drop the rest.
    State validate(QString& input, int& rCursor) const override {
        if (AnsiLength(input) <= m_nBytes || parent()->property(CEdit::kProgramTextProperty).toBool())
            return Acceptable;
        int nFrom = rCursor;
        while (nFrom > 0) {
            --nFrom;
            if (nFrom > 0 && input[nFrom].isLowSurrogate() && input[nFrom - 1].isHighSurrogate())
                --nFrom;
            QString shorter = input;
            shorter.remove(nFrom, rCursor - nFrom);
            if (AnsiLength(shorter) <= m_nBytes) {
                input = shorter;
                rCursor = nFrom;
                return Acceptable;
            }
        }
        return Invalid;
    }

private:
    int m_nBytes;
};

QLineEdit* Edit(QWidget* p) {
    return qobject_cast<QLineEdit*>(p);
}

// The application's style with another mask character. A style sheet could
// say the same, but it makes the edit repaint through its parent.
class CMaskCharStyle : public QProxyStyle {
public:
    explicit CMaskCharStyle(int nChar) : QProxyStyle(QApplication::style()->name()), m_nChar(nChar) {}
    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_nChar;
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }

private:
    int m_nChar;
};
// A system edit inserts nothing for Alt with a letter (a box's mnemonic that
// arrives late, say); Qt's would type the letter.
class CAltKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            const Qt::KeyboardModifiers mods = pKey->modifiers();
            // Ctrl+Alt is how some keyboards type AltGr; that stays text.
            if ((mods & (Qt::AltModifier | Qt::MetaModifier)) && !(mods & Qt::ControlModifier) &&
                !pKey->text().isEmpty() && pKey->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(pWatched, pEvent);
    }
};
} // namespace

void CEdit::FilterAltKeys(QWidget* pEdit) {
    pEdit->installEventFilter(new CAltKeyFilter(pEdit));
}

void CEdit::SetPasswordChar(char ch) {
    QLineEdit* pEdit = Edit(m_pWidget);
    if (!pEdit)
        return;
    if (ch == 0) {
        pEdit->setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* pStyle = new CMaskCharStyle(static_cast<unsigned char>(ch));
    pStyle->setParent(pEdit);
    QStyle* pOld = pEdit->style();
    pEdit->setStyle(pStyle);
    if (pOld && pOld->parent() == pEdit)
        pOld->deleteLater();
    // The edit takes the mask character when its echo mode is set.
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
