// Everything the dialog code uses of the window layer, in one include.
#pragma once

#include "CDataExchange.h"
#include "CDialog.h"
#include "CEdit.h"
#include "CFileDialog.h"
#include "CFileFind.h"
#include "CMenu.h"
#include "CSpinButtonCtrl.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "WinUser.h"
