#include "CUpDownWidget.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>

CUpDownWidget::CUpDownWidget(QWidget* pParent)
    : QWidget(pParent), m_pUp(new QToolButton(this)), m_pDown(new QToolButton(this)) {
    setFocusPolicy(Qt::NoFocus);
    for (QToolButton* pButton : {m_pUp, m_pDown}) {
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setAutoRepeat(true);
        pButton->setAutoFillBackground(true);
    }
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDownWidget::SetBuddy(QLineEdit* pBuddy, bool bSetBuddyInt, bool bArrowKeys) {
    m_pBuddy = pBuddy;
    m_bSetBuddyInt = bSetBuddyInt;
    if (m_pBuddy && bArrowKeys)
        m_pBuddy->installEventFilter(this);
    FitBuddy();
}

void CUpDownWidget::SetRange(int nLower, int nUpper) {
    // As the system's control does: the range changes, the buddy's text does not.
    m_nLower = nLower;
    m_nUpper = nUpper;
    FitBuddy();
}

int CUpDownWidget::BuddyTextRoom() const {
    QStyleOptionFrame opt;
    opt.initFrom(m_pBuddy);
    opt.rect = m_pBuddy->rect();
    opt.lineWidth = m_pBuddy->hasFrame()
                        ? m_pBuddy->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, m_pBuddy)
                        : 0;
    const QRect contents =
        m_pBuddy->style()->subElementRect(QStyle::SE_LineEditContents, &opt, m_pBuddy);
    const QMargins margins = m_pBuddy->textMargins();
    // The edit keeps 2 pixels each side of its text, and one for the caret.
    return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

int CUpDownWidget::WidestNumber(const QFontMetrics& metrics) const {
    int nDigitWidth = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        nDigitWidth = std::max(nDigitWidth, metrics.horizontalAdvance(c));
    int nWidest = 0;
    for (int n : {m_nLower, m_nUpper}) {
        const QString text = QString::number(n);
        const int nDigits = static_cast<int>(text.size()) - (n < 0 ? 1 : 0);
        nWidest = std::max(nWidest, nDigits * nDigitWidth +
                                        (n < 0 ? metrics.horizontalAdvance(u'-') : 0));
    }
    return nWidest;
}

void CUpDownWidget::FitBuddy() {
    // The template sized the buddy for the system font's narrow digits; in
    // another font the range's widest number may not fit, and the edit would
    // scroll its first digit out of sight. The text gets smaller instead, so
    // the template's placement stays.
    if (!m_pBuddy || !m_bSetBuddyInt || !m_pBuddy->parentWidget())
        return;
    QFont font = m_pBuddy->parentWidget()->font();
    const int nRoom = BuddyTextRoom();
    while (font.pointSizeF() > 6 && WidestNumber(QFontMetrics(font)) > nRoom)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (font != m_pBuddy->font())
        m_pBuddy->setFont(font);
}

int CUpDownWidget::Pos() const {
    if (m_pBuddy && m_bSetBuddyInt) {
        bool bOk = false;
        const int n = m_pBuddy->text().trimmed().toInt(&bOk);
        if (bOk)
            return n;
    }
    return m_nPos;
}

void CUpDownWidget::SetPos(int nPos) {
    m_nPos = std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    if (m_pBuddy && m_bSetBuddyInt)
        m_pBuddy->setText(QString::number(m_nPos));
}

void CUpDownWidget::Step(int nDirection) {
    // A range given upside down turns the arrows round, as in the system's control.
    const int nDelta = m_nLower <= m_nUpper ? nDirection : -nDirection;
    SetPos(Pos() + nDelta);
}

bool CUpDownWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pBuddy && pEvent->type() == QEvent::KeyPress && isEnabled()) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Up || nKey == Qt::Key_Down) {
            Step(nKey == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CUpDownWidget::resizeEvent(QResizeEvent*) {
    const int nHalf = height() / 2;
    m_pUp->setGeometry(0, 0, width(), nHalf);
    m_pDown->setGeometry(0, nHalf, width(), height() - nHalf);
}
