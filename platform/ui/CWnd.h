// A window of the framework layer: the dialog or one of its controls, over a
// Qt widget. Messages reach it through SendMessage, the dispatch boundary,
// which looks the handler up in the class's message map and reports the
// framework exceptions that leave a handler.
#pragma once

#include "CString.h"
#include "WinUser.h"

#include <memory>
#include <vector>

class CDataExchange;
class CMenu;
class CWnd;
class QWidget;

// The message map: a table of (message, notification code, control id) and
// the handler each selects, chained to the base class's table.
typedef void (*AFX_PMSGCALL)(CWnd* pWnd, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode; // WM_COMMAND only
    UINT nID;   // WM_COMMAND only
    AFX_PMSGCALL pfnCall;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

template <class T, void (T::*pfn)()> void AfxCall_v(CWnd* pWnd, WPARAM, LPARAM) {
    (static_cast<T*>(pWnd)->*pfn)();
}
template <class T, void (T::*pfn)(UINT, LPARAM)> void AfxCall_vUL(CWnd* pWnd, WPARAM w, LPARAM l) {
    (static_cast<T*>(pWnd)->*pfn)(static_cast<UINT>(w), l);
}
template <class T, BOOL (T::*pfn)(HELPINFO*)> void AfxCall_bHelp(CWnd* pWnd, WPARAM, LPARAM l) {
    (static_cast<T*>(pWnd)->*pfn)(reinterpret_cast<HELPINFO*>(l));
}
template <class T, void (T::*pfn)(HDROP)> void AfxCall_vDrop(CWnd* pWnd, WPARAM w, LPARAM) {
    (static_cast<T*>(pWnd)->*pfn)(reinterpret_cast<HDROP>(w));
}

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, nullptr }                                                                           \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                   \
    }

#define ON_WM_PAINT() {WM_PAINT, 0, 0, &AfxCall_v<ThisClass, &ThisClass::OnPaint>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &AfxCall_vUL<ThisClass, &ThisClass::OnSysCommand>},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, &AfxCall_vDrop<ThisClass, &ThisClass::OnDropFiles>},
#define ON_WM_HELPINFO() {WM_HELP, 0, 0, &AfxCall_bHelp<ThisClass, &ThisClass::OnHelpInfo>},
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, id, &AfxCall_v<ThisClass, &ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn)                                                               \
    {WM_COMMAND, BN_CLICKED, id, &AfxCall_v<ThisClass, &ThisClass::memberFxn>},
#define ON_EN_CHANGE(id, memberFxn)                                                                \
    {WM_COMMAND, EN_CHANGE, id, &AfxCall_v<ThisClass, &ThisClass::memberFxn>},

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    QWidget* GetSafeWidget() const { return m_pWidget; }
    int GetDlgCtrlID() const { return m_nID; }
    DWORD GetStyle() const { return m_dwStyle; }

    // Texts are UTF-8; what was set comes back byte for byte while the
    // control still shows it, so a file name that is not valid UTF-8 survives.
    void SetWindowText(const char* pszText);
    void GetWindowText(CString& rString) const;
    // Returns nonzero when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    BOOL SetForegroundWindow();

    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, const char* pszText);
    int GetDlgItemText(int nID, CString& rString) const;

    // FALSE writes the fields into the controls, TRUE reads and validates
    // them; no change handler of this window runs meanwhile.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL IsInDataExchange() const { return m_nDataExchange > 0; }

    int MessageBox(const char* pszText, const char* pszCaption = nullptr, UINT nType = MB_OK);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    // The menu standing in for the system menu; null when the window has none.
    CMenu* GetSystemMenu(BOOL bRevert);

    // The dispatch boundary: runs the handler of the message; a framework
    // exception that leaves it is reported (never for WM_PAINT) and the
    // window carries on.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A control's notification; dropped while a data transfer runs.
    void SendNotify(int nID, UINT nCode);

    // Binds this object to a widget; DDX_Control does it for member controls.
    void Attach(QWidget* pWidget, CWnd* pParent, int nID, DWORD dwStyle);
    void Detach();
    // Member controls bound by DDX_Control, released with the window.
    void AddSubclassed(CWnd* pControl) { m_subclassed.push_back(pControl); }

    static CWnd* FromWidget(const QWidget* pWidget);
    // The auto radio buttons of the group that starts with control nIDFirst,
    // in template order: up to the next control that starts a group.
    std::vector<CWnd*> GetRadioGroup(int nIDFirst) const;
    // The controls made from the template, in template order.
    std::vector<CWnd*> GetControls() const;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the system commands.
    void OnSysCommand(UINT nID, LPARAM lParam);
    // Runs after a data transfer ended, for work that waited for it.
    virtual void OnDataExchangeEnded() {}

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    void AddChild(std::unique_ptr<CWnd> pChild) { m_children.push_back(std::move(pChild)); }
    void DestroyChildren();
    // Gives the window the standard items of its system menu.
    void ResetSystemMenu();

    QWidget* m_pWidget = nullptr;
    CWnd* m_pParent = nullptr;
    int m_nID = 0;
    DWORD m_dwStyle = 0;
    std::unique_ptr<CMenu> m_pSysMenu;

private:
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, WPARAM wParam) const;

    std::vector<std::unique_ptr<CWnd>> m_children;
    std::vector<CWnd*> m_subclassed;
    CString m_strTextSet;
    int m_nDataExchange = 0;
};
