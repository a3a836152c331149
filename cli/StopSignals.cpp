#include "StopSignals.h"

#include "Progress.h"

#include <atomic>
#include <csignal>

namespace {
const int kSignals[] = {SIGINT, SIGTERM};
struct sigaction s_old[2];
volatile std::sig_atomic_t s_nReceived = 0;
std::atomic<CProgress*> s_pActive{nullptr};
static_assert(std::atomic<CProgress*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStop(int nSignal) {
    // Only lock-free atomics here: the handler may interrupt the work anywhere.
    if (!s_nReceived)
        s_nReceived = nSignal;
    if (CProgress* p = s_pActive.load())
        p->Cancel();
}
} // namespace

CStopSignals::CStopSignals() {
    s_nReceived = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &sa, &s_old[i]);
}

CStopSignals::~CStopSignals() {
    s_pActive = nullptr;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &s_old[i], nullptr);
}

void CStopSignals::SetActive(CProgress* pProgress) {
    s_pActive = pProgress;
    // A signal that came just before this work began stops it too.
    if (pProgress && s_nReceived)
        pProgress->Cancel();
}

int CStopSignals::Received() {
    return s_nReceived;
}
