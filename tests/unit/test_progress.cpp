// What long work tells its front: how far it is, paced; and a stop that is
// honoured only until the user's file starts to change.
#include "Messages.h"
#include "Progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {
using namespace std::chrono_literals;

struct CReports {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> seen;
    CProgress::Report Callback() {
        return [this](ULONGLONG nDone, ULONGLONG nTotal) { seen.emplace_back(nDone, nTotal); };
    }
};
} // namespace

// Reports are paced by the clock: one at the start, then at most one per
// interval, and the last one always says done equals total.
TEST(ProgressTest, ReportsArePacedAndEndWhole) {
    CReports reports;
    CProgress progress(reports.Callback(), 10); // every 100 ms at most
    CProgress::Clock::time_point now{};
    progress.m_fnNow = [&now] { return now; };
    progress.AddTotal(1000);
    for (int i = 0; i < 100; ++i) {
        progress.Advance(10);
        now += 7ms; // 100 chunks over 700 ms
    }
    progress.Finish();
    // The first chunk, then one per 100 ms of the 700, then the finish.
    ASSERT_GE(reports.seen.size(), 7u);
    ASSERT_LE(reports.seen.size(), 9u);
    EXPECT_EQ(reports.seen.front(), std::make_pair(ULONGLONG(10), ULONGLONG(1000)));
    EXPECT_EQ(reports.seen.back(), std::make_pair(ULONGLONG(1000), ULONGLONG(1000)));
    for (size_t i = 1; i < reports.seen.size(); ++i)
        EXPECT_GE(reports.seen[i].first, reports.seen[i - 1].first);
}

TEST(ProgressTest, CancelStopsOnlyBeforeTheCommit) {
    CProgress progress;
    progress.AddTotal(100);
    EXPECT_NO_THROW(progress.CheckCancel());
    progress.Cancel();
    EXPECT_TRUE(progress.IsCancelRequested());
    try {
        AfxAdvance(&progress, 10);
        ADD_FAILURE() << "a requested stop was not honoured";
    } catch (const CCancelledException& e) {
        EXPECT_EQ(e.GetErrorMessage().Str(), ZvText::kCancelled);
    }
    EXPECT_EQ(progress.Done(), 0u) << "the stopped chunk counted as done";

    // Past the point of no return, a stop asked before or after is ignored.
    CProgress committed;
    committed.Commit();
    committed.Cancel();
    EXPECT_NO_THROW(AfxAdvance(&committed, 10));
    EXPECT_EQ(committed.Done(), 10u);
    EXPECT_NO_THROW(AfxAdvance(nullptr, 10));
}

// The front asks from another thread while the work runs.
TEST(ProgressTest, CancelFromAnotherThreadReachesTheWork) {
    CProgress progress;
    progress.AddTotal(1ull << 40);
    std::thread front([&progress] {
        while (progress.Done() < 1000)
            std::this_thread::yield();
        progress.Cancel();
    });
    bool bStopped = false;
    try {
        for (;;)
            AfxAdvance(&progress, 1);
    } catch (const CCancelledException&) {
        bStopped = true;
    }
    front.join();
    EXPECT_TRUE(bStopped);
    EXPECT_GE(progress.Done(), 1000u);
}
