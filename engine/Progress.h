// Long work says how far it has got and learns that it should stop. A front
// makes one per operation; the work reports and checks it between chunks.
// Holds no Qt: the window polls it, the command line draws its callback.
#pragma once

#include "CException.h"
#include "CFile.h"

#include <atomic>
#include <chrono>
#include <functional>

// What the work throws when it stops on request, before anything of the
// user's file has changed.
class CCancelledException : public CException {
public:
    CString GetErrorMessage() const override;
    const char* what() const noexcept override { return "CCancelledException"; }
};

class CProgress {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(ULONGLONG nDone, ULONGLONG nTotal)>;
    // fnReport, when given, is called on the working thread at most
    // nPerSecond times a second, and once more when the work is done.
    explicit CProgress(Report fnReport = {}, int nPerSecond = 30);
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Any thread: asks the work to stop at its next check. Past the point of
    // no return the work completes whatever is asked.
    void Cancel() { m_bCancel = true; }
    bool IsCancelRequested() const { return m_bCancel; }

    // The work's side.
    void AddTotal(ULONGLONG nBytes) { m_nTotal += nBytes; }
    void Advance(ULONGLONG nBytes);
    // Throws CCancelledException when a stop was asked for and is still allowed.
    void CheckCancel() const;
    // From here the work runs to its end: the user's file is being changed.
    void Commit() { m_bCommitted = true; }
    bool IsCommitted() const { return m_bCommitted; }
    void Finish(); // the last report: done equals total

    // Any thread.
    ULONGLONG Done() const { return m_nDone; }
    ULONGLONG Total() const { return m_nTotal; }

    // Test seam: the clock that paces the reports.
    std::function<Clock::time_point()> m_fnNow = [] { return Clock::now(); };

private:
    Report m_fnReport;
    Clock::duration m_interval;
    Clock::time_point m_lastReport{};
    bool m_bReported = false;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bCommitted{false};
    std::atomic<ULONGLONG> m_nDone{0};
    std::atomic<ULONGLONG> m_nTotal{0};
};

// Advances a possibly absent progress; checks it for a stop.
inline void AfxAdvance(CProgress* pProgress, ULONGLONG nBytes) {
    if (pProgress) {
        pProgress->CheckCancel();
        pProgress->Advance(nBytes);
    }
}
