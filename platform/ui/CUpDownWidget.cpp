#include "CUpDownWidget.h"

#include <QKeyEvent>
#include <QLineEdit>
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
}

void CUpDownWidget::SetRange(int nLower, int nUpper) {
    // As the system's control does: the range changes, the buddy's text does not.
    m_nLower = nLower;
    m_nUpper = nUpper;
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
