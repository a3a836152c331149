// The CLI killed with SIGKILL at random moments while it works on a large
// file: every time, the file must hold its old content or its new content,
// complete, never anything in between.
#include "CliTestBase.h"

#include "Trailer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <string_view>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A file's content with its trailer unmasked: every write of a trailer draws
// a new mask byte, so two complete results of one operation differ in their
// trailers' masks alone.
std::size_t CanonicalHash(Bytes content) {
    const size_t n = content.size();
    if (n >= CTrailer::MIN_PROTECTED_LEN) {
        BYTE header[CTrailer::HEADER_LEN];
        std::copy(content.end() - CTrailer::HEADER_LEN, content.end(), header);
        int nLayers = 0, nMax = 0;
        if (CTrailer::Recognise(header, nLayers, nMax)) {
            const BYTE k = CTrailer::MaskByMarker(header);
            const size_t nTrailer = std::min<size_t>(n, CTrailer::Length(nLayers));
            for (size_t i = n - nTrailer; i < n; ++i)
                content[i] ^= k;
        }
    }
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// The whole file in large reads: this runs on tens of megabytes per kill.
Bytes ReadLarge(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    std::fseek(f, 0, SEEK_END);
    b.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    return b;
}

// Kills the CLI at random moments while it encrypts or decrypts the file at
// path (with a second name when bLinked, so it is rewritten in place); after
// every kill the file must be its old or its new content, complete: at once
// for a rename, after the next status for an in-place rewrite, which finishes
// an interrupted one and says so. Nothing may be left in the folder.
void KillAtRandomMoments(CliTest& test, const CTempFolder& dir, size_t nMegabytes, bool bLinked,
                         int nKills) {
    const unsigned nSeed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    std::mt19937 random(nSeed);
    const size_t nSize = nMegabytes * 1000000ul + random() % (nMegabytes * 500000ul);
    const Bytes original = RandomBytes(nSize, nSeed);
    const std::string path = dir.File("large.bin"), second = dir.File("second.bin");
    const std::string reference = dir.File("reference.bin");
    WriteAll(path, original);
    WriteAll(reference, original);
    std::vector<std::string> names{"large.bin"};
    if (bLinked) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
        names.push_back("second.bin");
    }
    const std::string password = "kill-test";

    // The new content, made by a run that nobody interrupts.
    CCliResult r = CCliProcess::Run({"encrypt", "--full", reference}, password + "\n");
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    const std::size_t hashes[2] = {CanonicalHash(original), CanonicalHash(ReadLarge(reference))};
    ASSERT_NE(hashes[0], hashes[1]);
    ASSERT_EQ(::unlink(reference.c_str()), 0);

    // First the kill moments close in on the run's length: doubling until a
    // run finishes before its kill, then halving the gap. Then the kills,
    // one in each equal share of the run, in random order, so every phase is
    // hit, the final replacement or rewrite too. Nothing here is timed, and a
    // slow (sanitizer) build just calls for later kills.
    constexpr int MAX_CALIBRATION = 12;
    int nKilledAt = 0;    // ms: a delay that interrupted a run
    int nFinishedBy = -1; // ms: a delay that a run finished within; -1 while unknown
    std::vector<int> strata(static_cast<size_t>(nKills));
    for (int s = 0; s < nKills; ++s)
        strata[static_cast<size_t>(s)] = s;
    std::shuffle(strata.begin(), strata.end(), random);
    int nCalibration = 0;
    size_t nStratum = 0;
    // Bounds the loop on a very slow machine; it measures nothing.
    const auto stopStarting = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    int nState = 0; // 0: the file is plain, 1: it carries the layer
    int nInterrupted = 0;
    // In place, every other kill lands while the record exists: the time
    // from its appearance to the end of an uninterrupted run spreads them.
    auto recordExists = [&dir] {
        for (const std::string& name : dir.List())
            if (name.find("pending-for-inode") != std::string::npos)
                return true;
        return false;
    };
    auto waitForRecord = [&](pid_t pid) {
        while (!recordExists()) {
            siginfo_t info{};
            // Ended already: it is left for WaitFor to reap.
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != 0)
                return false;
        }
        return true;
    };
    double nRewriteMs = 0;
    if (bLinked) {
        const pid_t pid = CCliProcess::Start({"encrypt", "--full", path}, password + "\n");
        ASSERT_TRUE(waitForRecord(pid)) << "no redo record seen";
        const auto t0 = std::chrono::steady_clock::now();
        r = CCliProcess::WaitFor(pid);
        ASSERT_EQ(r.nExit, 0);
        nRewriteMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                         .count();
        nState = 1;
    }
    while (nStratum < strata.size() && std::chrono::steady_clock::now() < stopStarting) {
        const bool bCalibrating = nCalibration < MAX_CALIBRATION &&
                                  (nFinishedBy < 0 || nFinishedBy - nKilledAt > nFinishedBy / 10);
        int nDelayMs;
        if (bCalibrating) {
            nDelayMs =
                nFinishedBy < 0 ? std::max(250, 2 * nKilledAt) : (nKilledAt + nFinishedBy) / 2;
            ++nCalibration;
        } else {
            const double u = std::uniform_real_distribution<double>(0, 1)(random);
            nDelayMs =
                static_cast<int>(std::max(nFinishedBy, 1) * (strata[nStratum++] + u) / nKills);
        }
        SCOPED_TRACE("kill after " + std::to_string(nDelayMs) + " ms");
        const char* command = nState == 0 ? "encrypt" : "decrypt";
        const pid_t pid = CCliProcess::Start({command, "--full", path}, password + "\n");
        if (bLinked && !bCalibrating && nStratum % 2 == 0 && waitForRecord(pid))
            nDelayMs = static_cast<int>(
                nRewriteMs * std::uniform_real_distribution<double>(0, 1)(random));
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        ::kill(pid, SIGKILL);
        const CCliResult run = CCliProcess::WaitFor(pid);

        if (bLinked) {
            // A record of an interrupted rewrite is finished by the status, which says so.
            bool bRecord = false;
            for (const std::string& name : dir.List())
                bRecord = bRecord || name.find("pending-for-inode") != std::string::npos;
            const CCliResult status = CCliProcess::Run({"status", path}, "");
            ASSERT_EQ(status.nExit, 0) << status.strErr;
            EXPECT_EQ(status.strErr, bRecord ? Line(path, ZvText::kRedoFinished) : "");
            ASSERT_EQ(CanonicalHash(ReadLarge(second)), CanonicalHash(ReadLarge(path)))
                << "the two names differ";
        }
        const std::size_t hash = CanonicalHash(ReadLarge(path));
        ASSERT_TRUE(hash == hashes[0] || hash == hashes[1])
            << "after " << command << " the file is neither its old nor its new content";
        const int nNewState = hash == hashes[1] ? 1 : 0;
        if (run.nSignal == SIGKILL) {
            ++nInterrupted;
            if (bCalibrating)
                nKilledAt = nDelayMs;
        } else {
            ASSERT_EQ(run.nExit, 0);
            ASSERT_NE(nNewState, nState) << "the run finished but the file is as it was";
            if (bCalibrating)
                nFinishedBy = nDelayMs;
        }
        // A kill between naming the copy and the rename can leave it, locked
        // no more; the next operation in the folder removes it.
        for (const std::string& name : dir.List())
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                ASSERT_EQ(name.size(), std::string("$$zandrovelkis$$XXXXXX.tmp").size()) << name;
            }
        nState = nNewState;
    }
    EXPECT_GT(nInterrupted, 0) << "no kill landed while the CLI was working";

    // Whatever the last kill left, the file still works: back to the
    // original, and nothing but the user's file in the folder.
    if (nState == 0) {
        r = CCliProcess::Run({"encrypt", "--full", path}, password + "\n");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
    }
    r = CCliProcess::Run({"decrypt", "--full", path}, password + "\n");
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_TRUE(ReadLarge(path) == original);
    EXPECT_EQ(dir.List(), names);
    (void)test;
}

TEST_F(CliTest, KilledAtRandomMomentsTheFileIsAlwaysTheOldOrTheNewContent) {
    // 40 to 60 MB; a tenth of that in the sanitizer build, which checks the
    // same steps for memory faults at a tenth of the speed.
    KillAtRandomMoments(*this, m_dir, ZV_KILL_TEST_MB, false, 20);
}

// A hard-linked file is rewritten in place; killed at any moment, the next
// status leaves it old or new at both names. Half the size: the in-place
// way reads the file twice more for its digests.
TEST_F(CliTest, KilledDuringAnInPlaceRewriteTheNextStatusFinishesIt) {
    KillAtRandomMoments(*this, m_dir, ZV_KILL_TEST_MB / 2, true, 16);
}

} // namespace
