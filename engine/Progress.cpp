/*
 * Tracks an operation's progress and stop requests: the work calls Advance and CheckCancel between
 * pieces, and Finish at the end.
 */
#include "Progress.h"

#include "Messages.h"

CString CCancelledException::GetErrorMessage() const {
    return CString(ZvText::kCancelled);
}

// The interval is one second divided by nPerSecond: 30 gives about 33 ms, and zero or less is
// treated as 1.
CProgress::CProgress(Report fnReport, int nPerSecond)
    : m_fnReport(std::move(fnReport)),
      m_interval(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                 (nPerSecond > 0 ? nPerSecond : 1)) {}

void CProgress::Advance(ULONGLONG nBytes) {
    m_nDone += nBytes;
    if (!m_fnReport)
        return;
    const Clock::time_point now = m_fnNow();
    // The first report goes out at once; later ones wait a full interval.
    if (m_bReported && now - m_lastReport < m_interval)
        return;
    m_bReported = true;
    m_lastReport = now;
    m_fnReport(m_nDone, m_nTotal);
}

void CProgress::CheckCancel() const {
    if (m_bCancel && !m_bCommitted)
        throw CCancelledException();
}

void CProgress::Finish() {
    m_nDone = m_nTotal.load();
    if (m_fnReport)
        m_fnReport(m_nDone, m_nTotal);
}
