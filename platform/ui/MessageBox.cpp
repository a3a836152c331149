/*
 * Shows the program's message boxes with Qt, or hands them to CMessageBoxSeam while a test has
 * made it active. The MB_ type word is split by masks: the 0xF0 bits choose the icon, the 0x0F
 * bits the button set, and MB_SYSTEMMODAL the modality. AfxMessageBox and AfxReportException both
 * end in AfxShowMessageBox. AfxReportException chooses the icon and the modality from the
 * exception's dynamic type.
 */
#include "MessageBox.h"

#include "CFileException.h"
#include "CMessageBoxSeam.h"
#include "CUserException.h"
#include "CWinApp.h"
#include "CWnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::Icon IconOf(UINT nType) {
    switch (nType & 0xF0) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The owner's top-level window comes first, then the main window's widget, then whichever window
// is active. A null result leaves the box without a parent.
QWidget* OwnerWidget(CWnd* pOwner) {
    if (pOwner && pOwner->GetSafeWidget())
        return pOwner->GetSafeWidget()->window();
    if (CWnd* pMain = AfxGetMainWnd(); pMain && pMain->GetSafeWidget())
        return pMain->GetSafeWidget();
    return QApplication::activeWindow();
}
} // namespace

int AfxShowMessageBox(CWnd* pOwner, const char* pszText, const char* pszCaption, UINT nType) {
    // An active seam answers without opening any window, so a test never stops in exec().
    if (CMessageBoxSeam::IsActive())
        return CMessageBoxSeam::Answer(pszText, pszCaption, nType);

    QMessageBox box(OwnerWidget(pOwner));
    box.setIcon(IconOf(nType));
    box.setWindowTitle(QString::fromUtf8(pszCaption ? pszCaption : ""));
    // Plain text keeps a message that holds < or & from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(pszText ? pszText : ""));
    if (nType & MB_SYSTEMMODAL)
        box.setWindowModality(Qt::ApplicationModal);

    // The buttons as a Simplified-Chinese system labels them; the first is the default.
    struct CButton {
        QMessageBox::StandardButton eButton;
        const char* pszText;
        int nAnswer;
    };
    // Every branch of the switch below adds at least one button, so front() and back() always have
    // an element.
    std::vector<CButton> buttons;
    switch (nType & 0x0F) {
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, "是(&Y)", IDYES}, {QMessageBox::No, "否(&N)", IDNO}};
        break;
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, "确定", IDOK}, {QMessageBox::Cancel, "取消", IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, "确定", IDOK}};
        break;
    }
    for (const CButton& b : buttons)
        box.addButton(b.eButton)->setText(QString::fromUtf8(b.pszText));
    box.setDefaultButton(buttons.front().eButton);
    box.exec();
    // The clicked button is matched back to its answer through the standard button it was made
    // from.
    for (const CButton& b : buttons)
        if (box.clickedButton() == box.button(b.eButton))
            return b.nAnswer;
    // That answer is IDNO for MB_YESNO, IDCANCEL for MB_OKCANCEL, and IDOK when there is a single
    // OK button.
    return buttons.back().nAnswer; // closed without a button: the answer that changes nothing
}

int AfxMessageBox(const char* pszText, UINT nType) {
    return AfxShowMessageBox(nullptr, pszText, AfxGetAppTitle(), nType);
}

void AfxReportException(CWnd*, const CException& e) {
    if (dynamic_cast<const CUserException*>(&e))
        return; // a validation failure, reported where it happened
    // A memory failure is shown system-modal with a warning icon, a file error with the stop icon,
    // and any other exception with a plain warning.
    if (dynamic_cast<const CMemoryException*>(&e)) {
        AfxMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    if (dynamic_cast<const CFileException*>(&e)) {
        AfxMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONSTOP);
        return;
    }
    AfxMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION);
}
