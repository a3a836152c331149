/*
 * Static state that answers message-box calls without showing any: Answer records every text,
 * caption and type, then hands out pushed answers first in, first out. Activate and Deactivate
 * both empty the queue and the record.
 */
#include "CMessageBoxSeam.h"

bool CMessageBoxSeam::s_bActive = false;
std::deque<int> CMessageBoxSeam::s_answers;
std::vector<CMessageBoxSeam::CRecord> CMessageBoxSeam::s_shown;

void CMessageBoxSeam::Activate() {
    s_bActive = true;
    s_answers.clear();
    s_shown.clear();
}

void CMessageBoxSeam::Deactivate() {
    s_bActive = false;
    s_answers.clear();
    s_shown.clear();
}

bool CMessageBoxSeam::IsActive() {
    return s_bActive;
}

void CMessageBoxSeam::PushAnswer(int nAnswer) {
    s_answers.push_back(nAnswer);
}

std::vector<CMessageBoxSeam::CRecord> CMessageBoxSeam::TakeShown() {
    std::vector<CRecord> shown;
    // Swapping empties the record, so each call returns only what was shown since the previous
    // one.
    shown.swap(s_shown);
    return shown;
}

int CMessageBoxSeam::Answer(const char* pszText, const char* pszCaption, UINT nType) {
    s_shown.push_back(CRecord{pszText ? pszText : "", pszCaption ? pszCaption : "", nType});
    if (!s_answers.empty()) {
        const int nAnswer = s_answers.front();
        s_answers.pop_front();
        return nAnswer;
    }
    switch (nType & 0x0F) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}
