// Test seam for message boxes: while it is active no box is shown; each is
// recorded and answered from a queue of next answers, so a test never blocks
// on a modal box.
#pragma once

#include "CString.h"
#include "WinUser.h"

#include <deque>
#include <vector>

class CMessageBoxSeam {
public:
    struct CRecord {
        CString strText;
        CString strCaption;
        UINT nType;
    };

    static void Activate();
    static void Deactivate();
    static bool IsActive();
    // The answer of the next box; with none queued a box gets the answer
    // that changes nothing (OK, No or Cancel).
    static void PushAnswer(int nAnswer);
    // The boxes shown since the last call, oldest first.
    static std::vector<CRecord> TakeShown();
    // Records a box and gives its answer; called by AfxShowMessageBox.
    static int Answer(const char* pszText, const char* pszCaption, UINT nType);

private:
    static bool s_bActive;
    static std::deque<int> s_answers;
    static std::vector<CRecord> s_shown;
};
