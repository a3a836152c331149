// What long work tells its front: how far it is, paced; and a stop that is
// honoured only until the user's file starts to change.
#include "LayerHelpers.h"
#include "Messages.h"
#include "Progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

namespace {
struct CFileLook {
    Bytes bytes;
    mode_t mode;
    nlink_t links;
    ino_t ino;
    struct timespec atime, mtime;
    bool operator==(const CFileLook& o) const {
        return bytes == o.bytes && mode == o.mode && links == o.links && ino == o.ino &&
               atime.tv_sec == o.atime.tv_sec && atime.tv_nsec == o.atime.tv_nsec &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
// Looks without touching: the bytes are read with O_NOATIME.
CFileLook LookAt(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    Bytes bytes(static_cast<size_t>(st.st_size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return CFileLook{bytes, st.st_mode, st.st_nlink, st.st_ino, st.st_atim, st.st_mtim};
}

CLayerOutcome RunWith(CLayerEngine& engine, const std::string& path, bool bAdd, int nMode,
                      CProgress& progress, const CTrailer::CInfo& info) {
    CLayerRequest req;
    req.strFile = CString(path);
    req.strPassword = "pw";
    req.nMode = nMode;
    req.nLayers = info.bProtected ? info.nLayers : 0;
    req.nMaxLayers = 3;
    req.pProgress = &progress;
    return bAdd ? engine.AddLayer(req) : engine.RemoveLayer(req);
}
} // namespace

// A stop during the pass, at its first piece or later, adding or removing,
// renamed or rewritten in place: the file exactly as it was, nothing left.
TEST(ProgressTest, StoppedOperationLeavesTheFileAsItWas) {
    struct CCase {
        const char* pszWhat;
        bool bAdd;
        int nMode;
        bool bLinked;
        ULONGLONG nStopAfter; // bytes done when the stop is asked for
    };
    const CCase cases[] = {
        {"encrypt full, at the first piece", true, 1, false, 1},
        {"encrypt full, half way", true, 1, false, 2u << 20},
        {"decrypt full, half way", false, 1, false, 2u << 20},
        {"encrypt partial, in the copied rest", true, 0, false, 2000000},
        {"encrypt full, hard-linked (in place)", true, 1, true, 2u << 20},
        {"decrypt full, hard-linked (in place)", false, 1, true, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTempFolder dir;
        const std::string path = dir.File("big.bin");
        WriteAll(path, RandomBytes((5u << 20) + 123, 70));
        CLayerEngine engine;
        if (!c.bAdd) {
            ASSERT_EQ(RunLayer(engine, path, "pw", true, c.nMode).eResult, ELayerResult::Done);
        }
        if (c.bLinked) {
            ASSERT_EQ(::link(path.c_str(), dir.File("other.bin").c_str()), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        // Inspected first, as a front does; its reading is not the operation's.
        const CTrailer::CInfo info = CTrailer::Inspect(CString(path));
        const CFileLook before = LookAt(path);
        const std::vector<std::string> names = dir.List();

        CProgress* pSelf = nullptr;
        CProgress progress([&](ULONGLONG nDone, ULONGLONG) {
            if (nDone >= c.nStopAfter)
                pSelf->Cancel();
        }, 1000000);
        pSelf = &progress;
        const CLayerOutcome outcome = RunWith(engine, path, c.bAdd, c.nMode, progress, info);
        EXPECT_EQ(outcome.eResult, ELayerResult::Cancelled);
        EXPECT_EQ(outcome.strText.Str(), ZvText::kCancelled);
        EXPECT_TRUE(LookAt(path) == before) << "bytes, mode, links, inode or times changed";
        EXPECT_EQ(dir.List(), names);
        EXPECT_FALSE(progress.IsCommitted());

        // The next operation works as if nothing had happened.
        CProgress quiet;
        EXPECT_EQ(RunWith(engine, path, c.bAdd, c.nMode, quiet, info).eResult,
                  ELayerResult::Done);
        EXPECT_EQ(quiet.Done(), quiet.Total());
    }
}

// Once the file is being replaced, a stop is too late: the operation completes.
TEST(ProgressTest, StopAfterThePointOfNoReturnIsIgnored) {
    CTempFolder dir;
    const std::string path = dir.File("f.bin");
    const Bytes original = RandomBytes(3u << 20, 71);
    WriteAll(path, original);
    CLayerEngine engine;
    CProgress* pSelf = nullptr;
    CProgress progress([&](ULONGLONG nDone, ULONGLONG nTotal) {
        if (nDone == nTotal && pSelf->IsCommitted())
            pSelf->Cancel(); // the last report, after the replacement
    });
    pSelf = &progress;
    const CLayerOutcome outcome =
        RunWith(engine, path, true, 1, progress, CTrailer::Inspect(CString(path)));
    EXPECT_EQ(outcome.eResult, ELayerResult::Done);
    EXPECT_TRUE(progress.IsCancelRequested());
    EXPECT_EQ(CTrailer::Inspect(CString(path)).nLayers, 1);
    EXPECT_EQ(RunLayer(engine, path, "pw", false, 1).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(path), original);
}
