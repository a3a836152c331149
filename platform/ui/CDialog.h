// A dialog made from a template: modal (DoModal) or modeless (Create). Its
// controls are placed in dialog units of the template's font, found by id,
// and report to the dialog's message map.
#pragma once

#include "CWnd.h"

#include <cstdint>
#include <functional>

class CDialogWidget;
class QWidget;
struct CDialogTemplate;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog until EndDialog; its result, or -1 when the window
    // could not be made.
    virtual INT_PTR DoModal();
    // Makes and shows the window without a modal loop of its own.
    BOOL Create(CWnd* pParentWnd = nullptr);
    void DestroyWindow();
    void EndDialog(int nResult);

    // The first transfer into the controls; TRUE puts the focus on the
    // first control with a tab stop.
    virtual BOOL OnInitDialog();

    // Horizontal and vertical dialog base units of the template's font, in
    // pixels: a dialog unit is a quarter of the first, an eighth of the second.
    void GetBaseUnits(int& rBaseX, int& rBaseY) const;
    void MapDialogRect(RECT* pRect) const;

    // A hover hint over the parts of the window that no control covers.
    void SetEmptyAreaHint(const char* pszText);

    // Called once Qt has finished painting the dialog's own surface.
    void OnAfterPaint();

    // Runs work on a thread of its own while the window stays alive (it
    // repaints, moves, answers the desktop): every control disabled, drops
    // refused, the busy cursor, no work after paints. Once the work has
    // lasted a third of a second, a progress bar (percentage and bytes, from
    // poll) and a 取消 button take the place of the OK row. That button,
    // Escape and the close box call cancel. Returns when the work has ended;
    // what it threw is thrown here.
    using PollFn = std::function<void(std::uint64_t& nDone, std::uint64_t& nTotal)>;
    void RunInBackground(const std::function<void()>& work, const PollFn& poll,
                         const std::function<void()>& cancel);
    bool IsBusy() const { return m_bBusy; }
    // Asks the running work to stop (Escape, the close box).
    void CancelBackgroundWork();

protected:
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDataExchangeEnded() override;

    DECLARE_MESSAGE_MAP()

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    bool CreateDialogWindow(CWnd* pParentWnd);
    void CreateControls(const CDialogTemplate& tmpl);
    void GotoFirstTabStop();

    std::unique_ptr<CDialogWidget> m_pDialog;
    int m_nBaseX = 0;
    int m_nBaseY = 0;
    bool m_bPaintDeferred = false;
    bool m_bBusy = false;
    std::function<void()> m_fnCancel;
    QWidget* m_pProgressPanel = nullptr; // made the first time work lasts
};
