// The program's one window: the selected file, the password, purpose and
// mode, the layer counts, and the engine that adds and removes layers.
#pragma once

#include "AfxWin.h"
#include "LayerEngine.h"
#include "Resource.h"

class CZandrovelkisDlg : public CDialog {
public:
    enum { IDD = IDD_ZANDROVELKIS_DIALOG };

    explicit CZandrovelkisDlg(CWnd* pParent = nullptr);

    // Brings the window into line with the file named in the path field.
    void RefreshFileStatus();
    // One layer more or one fewer on the selected file, then the outcome's box.
    void AddLayer();
    void RemoveLayer();

    CSpinButtonCtrl m_spin;
    CString m_strFile;     // the file system's bytes
    CString m_strPassword; // GBK bytes: what is hashed and what the limit counts
    int m_nMode;           // 0 partial, 1 full
    int m_nLayers;
    int m_nMaxLayers; // 1 to 255
    int m_nPurpose;   // 0 encrypt, 1 decrypt
    HICON m_hIcon;
    bool m_bFirstPaint;
    // 1 while the path may name another file than at the last inspection:
    // the next inspection then takes the maximum from the file.
    BOOL m_bFileChanged;
    // The file the last inspection read, handed to the engine so that a file
    // changed since is refused; FALSE when the last inspection read none.
    BOOL m_bInspected = FALSE;
    CFileStatus m_inspected;
    // The path whose kept interrupted rewrite was last reported, so that
    // each inspection of it does not report it again.
    CString m_strRedoKeptShown;
    // Owns the digest object and the mirror of the trailer last read or written.
    CLayerEngine m_engine;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnModePartial();
    void OnModeFull();
    void OnBrowse();
    void OnMaskToggle();
    void OnDropFiles(HDROP hDropInfo);
    BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    void OnPurposeDecrypt();
    void OnPurposeEncrypt();
    void OnChangePassword();
    void OnChangeFilePath();

    DECLARE_MESSAGE_MAP()

private:
    void TakeStartupArgument();
    void EnableDlgItem(int nID, BOOL bEnable);
    // The spin's range for the purpose: room for the count the operation leaves.
    void SetSpinRange();
    CLayerRequest MakeRequest() const;
    void RunLayerOperation(bool bAdd);
    void Conclude(const CLayerOutcome& outcome);
};
