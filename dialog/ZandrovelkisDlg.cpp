#include "ZandrovelkisDlg.h"

#include "AboutDlg.h"
#include "DialogText.h"
#include "Messages.h"
#include "Resources.h"
#include "Progress.h"
#include "StartupArgument.h"
#include "SystemCalls.h"
#include "Trailer.h"
#include "WorkingCopy.h"

#include <algorithm>
#include <climits>

CZandrovelkisDlg::CZandrovelkisDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_nMode(0), m_nLayers(0), m_nMaxLayers(1), m_nPurpose(0),
      m_hIcon(nullptr), m_bFirstPaint(true), m_bFileChanged(FALSE) {
    ZvLoadResources();
    if (CWinApp* pApp = AfxGetApp())
        m_hIcon = pApp->LoadIcon(IDR_MAINFRAME);
}

void CZandrovelkisDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAX_LAYERS_SPIN, m_spin);
    DDX_Text(pDX, IDC_FILE_PATH, m_strFile);
    DDX_Text(pDX, IDC_PASSWORD, m_strPassword, CP_ACP);
    DDV_MaxChars(pDX, m_strPassword, 255);
    DDX_Radio(pDX, IDC_MODE_PARTIAL, m_nMode);
    DDX_Text(pDX, IDC_MAX_LAYERS, m_nMaxLayers);
    DDV_MinMaxInt(pDX, m_nMaxLayers, 1, 255);
    DDX_Radio(pDX, IDC_PURPOSE_ENCRYPT, m_nPurpose);
}

// clang-format off
BEGIN_MESSAGE_MAP(CZandrovelkisDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_MODE_PARTIAL, OnModePartial)
    ON_BN_CLICKED(IDC_MODE_FULL, OnModeFull)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_MASK_TOGGLE, OnMaskToggle)
    ON_WM_DROPFILES()
    ON_WM_HELPINFO()
    ON_BN_CLICKED(IDC_PURPOSE_DECRYPT, OnPurposeDecrypt)
    ON_BN_CLICKED(IDC_PURPOSE_ENCRYPT, OnPurposeEncrypt)
    ON_EN_CHANGE(IDC_PASSWORD, OnChangePassword)
    ON_EN_CHANGE(IDC_FILE_PATH, OnChangeFilePath)
END_MESSAGE_MAP()
// clang-format on

BOOL CZandrovelkisDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_spin.SetRange(1, 255);

    // The About item at the end of the system menu.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetEmptyAreaHint(ZvDlgText::kAboutHint);
    return TRUE;
}

void CZandrovelkisDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

BOOL CZandrovelkisDlg::OnHelpInfo(HELPINFO*) {
    // The program has no help of its own; F1 opens the About box, whose
    // text says how the program is used.
    OnSysCommand(IDM_ABOUTBOX, 0);
    return TRUE;
}

void CZandrovelkisDlg::OnPaint() {
    // The framework calls this once the window has been painted.
    if (m_bFirstPaint)
        TakeStartupArgument();
    RefreshFileStatus();
}

void CZandrovelkisDlg::TakeStartupArgument() {
    char szModule[PATH_MAX];
    GetModuleFileNameA(nullptr, szModule, sizeof szModule);
    CString strFile;
    if (SelectStartupFile(GetCommandLineA(), szModule, strFile)) {
        m_strFile = strFile;
        m_bFileChanged = TRUE;
    } else {
        m_bFileChanged = FALSE;
    }
    UpdateData(FALSE);
    m_bFirstPaint = false;
}

void CZandrovelkisDlg::EnableDlgItem(int nID, BOOL bEnable) {
    if (CWnd* pItem = GetDlgItem(nID))
        pItem->EnableWindow(bEnable);
}

void CZandrovelkisDlg::SetSpinRange() {
    if (m_nPurpose == 0)
        m_spin.SetRange(std::min(m_nLayers + 1, CTrailer::MAX_LAYERS), 255);
    else
        m_spin.SetRange(m_nLayers <= 1 ? 1 : m_nLayers - 1, 255);
}

void CZandrovelkisDlg::RefreshFileStatus() {
    UpdateData(TRUE);
    m_nLayers = 0;
    m_bInspected = FALSE;
    m_spin.SetRange(1, 255);
    UpdateData(FALSE);

    // By identity, not by text: "./zandrovelkis" or a link names the program too.
    if (AfxIsProgramFile(m_strFile)) {
        EnableDlgItem(IDOK, FALSE);
        EnableDlgItem(IDC_PURPOSE_ENCRYPT, TRUE);
        EnableDlgItem(IDC_PURPOSE_DECRYPT, TRUE);
        SetDlgItemText(IDC_STATUS, ZvText::kStatusSelf);
        return;
    }
    CFileFind finder;
    BOOL bFound = finder.FindFile(m_strFile);
    if (bFound)
        finder.FindNextFile();
    // A folder is no file to select. Every absolute path starts with one
    // ("/"), so a path typed key by key passes through folders on its way.
    if (!bFound || finder.IsDirectory()) {
        SetDlgItemText(IDC_STATUS, ZvText::kStatusMissing);
        EnableDlgItem(IDOK, FALSE);
        EnableDlgItem(IDC_PURPOSE_ENCRYPT, TRUE);
        EnableDlgItem(IDC_PURPOSE_DECRYPT, TRUE);
        SetWindowText(ZvText::kTitle);
        return;
    }
    SetWindowText(m_strFile);
    GetDlgItem(IDC_PASSWORD)->SetFocus();

    // An in-place rewrite of this file that was cut off is finished before
    // the file is read; a file changed since is left alone and said once.
    CString strRedo;
    const ERedo eRedo = CWorkingCopy::FinishInterruptedRewrite(m_strFile, strRedo);
    if (eRedo == ERedo::Finished) {
        m_strRedoKeptShown.Empty();
        MessageBox(strRedo, ZvText::kTitle, MB_OK | MB_ICONINFORMATION);
    } else if (eRedo == ERedo::Kept && m_strRedoKeptShown != m_strFile) {
        m_strRedoKeptShown = m_strFile;
        MessageBox(strRedo, ZvText::kTitle, MB_OK | MB_ICONEXCLAMATION);
    }

    // Raises CFileException for a folder or an unreadable file; the dispatch reports it.
    CFile file(m_strFile, CFile::modeRead | CFile::shareExclusive | CFile::typeBinary |
                              CFile::osNoAccessTime);
    CFileStatus status;
    file.GetStatus(status);
    const CTrailer::CInfo info = CTrailer::Inspect(file, m_engine.m_header);
    file.Close();
    m_inspected = status;
    m_bInspected = TRUE;
    const BOOL bPassword = !m_strPassword.IsEmpty();
    if (!info.bProtected) {
        SetDlgItemText(IDC_STATUS, ZvText::kStatusPlain);
        m_nPurpose = 0;
        UpdateData(FALSE);
        EnableDlgItem(IDC_PURPOSE_ENCRYPT, TRUE);
        EnableDlgItem(IDOK, bPassword);
        EnableDlgItem(IDC_PURPOSE_DECRYPT, FALSE);
        return;
    }

    m_nLayers = info.nLayers;
    // A maximum outside 1..255 is nothing this program writes (one byte can
    // only add 0); it is ignored and the field keeps its own.
    if (m_bFileChanged && info.nMaxLayers >= 1 && info.nMaxLayers <= CTrailer::MAX_LAYERS)
        m_nMaxLayers = info.nMaxLayers;
    UpdateData(FALSE);
    CString strStatus;
    strStatus.Format(ZvText::kStatusLayersFmt, m_nLayers);
    SetDlgItemText(IDC_STATUS, strStatus);
    // At the maximum, or at the 255 layers a file can hold whatever maximum
    // the field shows, only a removal is offered.
    if (m_nLayers == m_nMaxLayers || m_nLayers >= CTrailer::MAX_LAYERS) {
        m_nPurpose = 1;
        UpdateData(FALSE);
        EnableDlgItem(IDC_PURPOSE_ENCRYPT, FALSE);
    } else {
        EnableDlgItem(IDC_PURPOSE_ENCRYPT, TRUE);
    }
    EnableDlgItem(IDC_PURPOSE_DECRYPT, TRUE);
    EnableDlgItem(IDOK, bPassword);
    SetSpinRange();
}

void CZandrovelkisDlg::OnBrowse() {
    UpdateData(TRUE);
    CFileDialog dlg(TRUE);
    dlg.m_ofn.lpstrFilter = ZvDlgText::kBrowseFilter;
    if (dlg.DoModal() != IDOK)
        return;
    m_strFile = dlg.GetPathName();
    if (CWnd* pActive = GetActiveWindow())
        pActive->SetWindowText(m_strFile);
    UpdateData(FALSE);
    GetDlgItem(IDC_PASSWORD)->SetFocus();
    m_bFileChanged = TRUE;
    RefreshFileStatus();
}

void CZandrovelkisDlg::OnDropFiles(HDROP hDropInfo) {
    UpdateData(TRUE);
    // The first file of the drop; the others are ignored.
    char szFile[PATH_MAX];
    DragQueryFileA(hDropInfo, 0, szFile, sizeof szFile);
    DragFinish(hDropInfo);
    m_strFile = szFile;
    UpdateData(FALSE);
    SetWindowText(m_strFile);
    GetDlgItem(IDC_PASSWORD)->SetFocus();
    m_bFileChanged = TRUE;
    RefreshFileStatus();
    SetForegroundWindow();
}

void CZandrovelkisDlg::OnChangeFilePath() {
    m_bFileChanged = TRUE;
    RefreshFileStatus();
}

void CZandrovelkisDlg::OnChangePassword() {
    m_bFileChanged = FALSE;
    RefreshFileStatus();
}

void CZandrovelkisDlg::OnModePartial() {
    SetDlgItemText(IDC_MODE_HINT, ZvDlgText::kHintPartial);
}

void CZandrovelkisDlg::OnModeFull() {
    SetDlgItemText(IDC_MODE_HINT, ZvDlgText::kHintFull);
}

void CZandrovelkisDlg::OnMaskToggle() {
    CString strText;
    GetDlgItemText(IDC_MASK_TOGGLE, strText);
    auto* pPassword = static_cast<CEdit*>(GetDlgItem(IDC_PASSWORD));
    if (strText == ZvDlgText::kMaskShown) {
        SetDlgItemText(IDC_MASK_TOGGLE, ZvDlgText::kMaskHidden);
        pPassword->SetPasswordChar('*');
    } else {
        SetDlgItemText(IDC_MASK_TOGGLE, ZvDlgText::kMaskShown);
        pPassword->SetPasswordChar(0);
    }
    pPassword->SetFocus();
}

void CZandrovelkisDlg::OnPurposeDecrypt() {
    m_nPurpose = 1;
    SetSpinRange();
}

void CZandrovelkisDlg::OnPurposeEncrypt() {
    m_nPurpose = 0;
    SetSpinRange();
    UpdateData(TRUE);
    // One more layer has to fit, and no file holds more than 255.
    const int nAfter = std::min(m_nLayers + 1, CTrailer::MAX_LAYERS);
    if (m_nMaxLayers < nAfter)
        m_nMaxLayers = nAfter;
    UpdateData(FALSE);
}

void CZandrovelkisDlg::OnOK() {
    UpdateData(TRUE);
    // The user confirms the file as inspected now; a repaint's inspection
    // while the box is open must not move that to a file changed meanwhile.
    const BOOL bInspected = m_bInspected;
    const CFileStatus inspected = m_inspected;
    const char* pszQuestion = m_nPurpose == 0 ? ZvText::kConfirmEncrypt : ZvText::kConfirmDecrypt;
    const int nAnswer = MessageBox(pszQuestion, ZvText::kCaptionConfirm, MB_YESNO | MB_ICONQUESTION);
    m_bInspected = bInspected;
    m_inspected = inspected;
    if (nAnswer != IDYES)
        return;
    if (m_nPurpose == 0)
        AddLayer();
    else
        RemoveLayer();
    // Never the framework's OK: the dialog stays open for the next file.
}

CLayerRequest CZandrovelkisDlg::MakeRequest() const {
    CLayerRequest req;
    req.strFile = m_strFile;
    req.strPassword = m_strPassword;
    req.nMode = m_nMode;
    req.nLayers = m_nLayers;
    req.nMaxLayers = m_nMaxLayers;
    req.bInspected = m_bInspected != FALSE;
    req.nDev = m_inspected.m_dev;
    req.nIno = m_inspected.m_ino;
    req.nSize = m_inspected.m_size;
    req.mtime = m_inspected.m_mtime;
    return req;
}

void CZandrovelkisDlg::AddLayer() {
    RunLayerOperation(true);
}

void CZandrovelkisDlg::RemoveLayer() {
    RunLayerOperation(false);
}

void CZandrovelkisDlg::RunLayerOperation(bool bAdd) {
    // On a thread of its own: a large file takes seconds, and the window
    // stays alive and can stop it meanwhile.
    CLayerRequest req = MakeRequest();
    CProgress progress;
    req.pProgress = &progress;
    CLayerOutcome outcome;
    RunInBackground(
        [&] { outcome = bAdd ? m_engine.AddLayer(req) : m_engine.RemoveLayer(req); },
        [&progress](std::uint64_t& nDone, std::uint64_t& nTotal) {
            nDone = progress.Done();
            nTotal = progress.Total();
        },
        [&progress] { progress.Cancel(); });
    Conclude(outcome);
}

void CZandrovelkisDlg::Conclude(const CLayerOutcome& outcome) {
    // A refused password or a mismatch leaves the file as it was: only the
    // box. A done operation, or one the engine refused (the file changed
    // meanwhile, say) or the user stopped, ends with the window showing the
    // file as it is now.
    if (outcome.eResult == ELayerResult::Done || outcome.eResult == ELayerResult::Refused ||
        outcome.eResult == ELayerResult::Cancelled) {
        m_nLayers = outcome.nLayers;
        m_bFileChanged = TRUE;
        RefreshFileStatus();
    }
    if (!outcome.strNotice.IsEmpty())
        MessageBox(outcome.strNotice, ZvText::kTitle, MB_OK | MB_ICONINFORMATION);
    MessageBox(outcome.strText, outcome.strCaption, MB_OK | outcome.nIcon);
    if (!outcome.strWarning.IsEmpty())
        MessageBox(outcome.strWarning, ZvText::kTitle, MB_OK | MB_ICONEXCLAMATION);
}
