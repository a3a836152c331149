/*
 * Keeps one countdown slot per EFault kind, a queue of planted name parts, and an extra delay for
 * each piece, all process-wide. The file layer calls AfxCheckFault before its system calls; a test
 * arms a slot with AfxInjectFault and reads the call counts back. The delay is atomic, so any
 * thread can read it.
 */
#include "FaultInjection.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>

namespace {
// A countdown of 0 means disarmed, and nCalls counts every check whether it fails or not.
struct CFaultSlot {
    int nCountdown = 0;
    int nErr = 0;
    int nCalls = 0;
};
std::array<CFaultSlot, static_cast<size_t>(EFault::Count)> g_faults;
std::deque<std::string> g_uniqueNames;
} // namespace

// For example, AfxInjectFault(EFault::Write, 3, ENOSPC) lets two checks pass (countdown 2, then 1)
// and fails the third; after that the countdown stays 0 and checks pass again. An nth of 0 or less
// disarms the slot, and nCalls is kept.
void AfxInjectFault(EFault kind, int nth, int err) {
    auto& slot = g_faults[static_cast<size_t>(kind)];
    slot.nCountdown = nth;
    slot.nErr = err;
}

// Resets every slot, including the call counts, and drops the unused names; the slow-piece delay
// is left as it is.
void AfxClearFaults() {
    g_faults = {};
    g_uniqueNames.clear();
}

int AfxCheckFault(EFault kind) {
    auto& slot = g_faults[static_cast<size_t>(kind)];
    ++slot.nCalls;
    if (slot.nCountdown > 0 && --slot.nCountdown == 0)
        return slot.nErr;
    return 0;
}

int AfxFaultCallCount(EFault kind) {
    return g_faults[static_cast<size_t>(kind)].nCalls;
}

// Replaces any names left over from earlier.
void AfxSetNextUniqueNames(std::vector<std::string> names) {
    g_uniqueNames.assign(names.begin(), names.end());
}

std::string AfxTakeUniqueName() {
    if (g_uniqueNames.empty())
        return std::string();
    std::string s = g_uniqueNames.front();
    g_uniqueNames.pop_front();
    return s;
}

namespace {
std::atomic<int> s_nSlowPieces{0};
} // namespace

void AfxSetSlowPieces(int nMilliseconds) {
    s_nSlowPieces = nMilliseconds;
}

int AfxSlowPieces() {
    return s_nSlowPieces;
}
