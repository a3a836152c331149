#include "FaultInjection.h"

#include <array>
#include <cstddef>

namespace {
struct CFaultSlot {
    int nCountdown = 0;
    int nErr = 0;
    int nCalls = 0;
};
std::array<CFaultSlot, static_cast<size_t>(EFault::Count)> g_faults;
} // namespace

void AfxInjectFault(EFault kind, int nth, int err) {
    auto& slot = g_faults[static_cast<size_t>(kind)];
    slot.nCountdown = nth;
    slot.nErr = err;
}

void AfxClearFaults() {
    g_faults = {};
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
