// A dialog made from a template: modal (DoModal) or modeless (Create). Its
// controls are placed in dialog units of the template's font, found by id,
// and report to the dialog's message map.
#pragma once

#include "CWnd.h"

class CDialogWidget;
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
};
