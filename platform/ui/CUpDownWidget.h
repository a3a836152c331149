// Qt has no free-standing up-down arrows: this is one, two arrow buttons that
// step the number shown in their buddy edit within a range.
#pragma once

#include <QWidget>

class QFontMetrics;
class QLineEdit;
class QToolButton;

class CUpDownWidget : public QWidget {
    Q_OBJECT

public:
    explicit CUpDownWidget(QWidget* pParent);

    // With UDS_SETBUDDYINT the buddy shows the position as a decimal number.
    void SetBuddy(QLineEdit* pBuddy, bool bSetBuddyInt, bool bArrowKeys);
    QLineEdit* Buddy() const { return m_pBuddy; }
    void SetRange(int nLower, int nUpper);
    int Lower() const { return m_nLower; }
    int Upper() const { return m_nUpper; }
    // The position: the buddy's number when it holds one.
    int Pos() const;
    void SetPos(int nPos);
    // One step towards the upper bound (+1) or the lower one (-1).
    void Step(int nDirection);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    // Pixels the buddy has for its text, and the width of the range's widest number.
    int BuddyTextRoom() const;
    int WidestNumber(const QFontMetrics& metrics) const;
    void FitBuddy();

    QToolButton* m_pUp;
    QToolButton* m_pDown;
    QLineEdit* m_pBuddy = nullptr;
    bool m_bSetBuddyInt = false;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
