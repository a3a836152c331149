// SIGINT and SIGTERM while files are worked on: the file at hand is stopped
// cleanly (its working copy goes, the file stays as it was), no further file
// is touched, and the process ends with the shell's status for the signal.
#pragma once

class CProgress;

class CStopSignals {
public:
    CStopSignals();  // catches the two signals
    ~CStopSignals(); // gives back what was there before
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // The work a signal should stop while it runs; null between files.
    static void SetActive(CProgress* pProgress);
    struct CActive {
        explicit CActive(CProgress* pProgress) { SetActive(pProgress); }
        ~CActive() { SetActive(nullptr); }
        CActive(const CActive&) = delete;
        CActive& operator=(const CActive&) = delete;
    };
    // The signal that came, or 0.
    static int Received();
    // 128 + the signal, as shells report a process it ended.
    static int ExitStatus() { return 128 + Received(); }
};
