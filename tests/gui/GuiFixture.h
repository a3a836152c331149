// Shared helpers of the window tests: a shown main dialog with message boxes
// answered by the seam, fixture files, and a registry of the test suites.
#pragma once

#include "../unit/TestFiles.h"
#include "CMessageBoxSeam.h"
#include "ZandrovelkisDlg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

// Runs the event loop until queued work (the work after a paint) is done.
void Pump();

// The main dialog, made modeless and shown, its first paint done. The
// command line names only the program unless a test says otherwise.
class CShownDialog {
public:
    explicit CShownDialog(const std::vector<std::string>& args = {});
    ~CShownDialog();

    QWidget* Window() const { return dlg.GetSafeWidget(); }
    QWidget* Widget(int nID) const { return dlg.GetDlgItem(nID)->GetSafeWidget(); }
    QLineEdit* Edit(int nID) const { return qobject_cast<QLineEdit*>(Widget(nID)); }
    QAbstractButton* Button(int nID) const { return qobject_cast<QAbstractButton*>(Widget(nID)); }
    QString Status() const { return qobject_cast<QLabel*>(Widget(IDC_STATUS))->text(); }
    bool Enabled(int nID) const { return Widget(nID)->isEnabled(); }
    QWidget* Focus() const { return Window()->focusWidget(); }
    int SpinLower() const;

    // The way a paste arrives: one change notification with the whole text.
    void SetPath(const std::string& path);
    void SetPassword(const QString& password);
    void Click(int nID);
    // A paint of the dialog's own surface, as when it is uncovered.
    void Repaint();

    CTempFolder folder;
    CZandrovelkisDlg dlg;
};

// Typing, one key event per character: QTest's own clicks know Latin-1 only.
void Type(QWidget* pWidget, const QString& text);

QString Q(const char* pszUtf8);
QString Q(const CString& str);

// A protected file made byte by byte: body, nLayers filler records and mode
// bytes, then the header block with count and maximum, all under mask k.
Bytes ProtectedBytes(const Bytes& body, int nLayers, int nMaxLayers, unsigned char k);
// The path of the running test program (what the dialog counts as itself).
std::string ModulePath();

// Runs act on the widget that find returns, as soon as there is one: for
// modal loops (menus, boxes, file dialogs) that a test cannot step out of.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act);
QWidget* ActiveModal();
QWidget* ActivePopup();

// Suites register themselves; main runs one by name, or all.
struct CSuiteRegistrar {
    CSuiteRegistrar(const char* pszName, std::function<std::unique_ptr<QObject>()> make);
};
#define ZV_GUI_SUITE(cls)                                                                          \
    static CSuiteRegistrar s_reg##cls(#cls, [] { return std::make_unique<cls>(); })
