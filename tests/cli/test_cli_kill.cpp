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

TEST_F(CliTest, KilledAtRandomMomentsTheFileIsAlwaysTheOldOrTheNewContent) {
    const unsigned nSeed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    std::mt19937 random(nSeed);
    // 40 to 60 MB; a tenth of that in the sanitizer build, which checks the
    // same steps for memory faults at a tenth of the speed.
    const size_t nSize = ZV_KILL_TEST_MB * 1000000ul + random() % (ZV_KILL_TEST_MB * 500000ul);
    const Bytes original = RandomBytes(nSize, nSeed);
    const std::string path = Make("large.bin", original);
    const std::string reference = Make("reference.bin", original);
    const std::string password = "kill-test";

    // The new content, made by a run that nobody interrupts.
    CCliResult r = Op("encrypt", reference, password, {"--full"});
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    const std::size_t hashes[2] = {CanonicalHash(original), CanonicalHash(ReadLarge(reference))};
    ASSERT_NE(hashes[0], hashes[1]);
    ASSERT_EQ(::unlink(reference.c_str()), 0);

    // First the kill moments close in on the run's length: doubling until a
    // run finishes before its kill, then halving the gap. Then twenty kills,
    // one in each twentieth of the run, in random order, so every phase is
    // hit, the final replacement too. Nothing here is timed, and a slow
    // (sanitizer) build just calls for later kills.
    constexpr int KILLS = 20;
    constexpr int MAX_CALIBRATION = 12;
    int nKilledAt = 0;    // ms: a delay that interrupted a run
    int nFinishedBy = -1; // ms: a delay that a run finished within; -1 while unknown
    std::vector<int> strata(KILLS);
    for (int s = 0; s < KILLS; ++s)
        strata[static_cast<size_t>(s)] = s;
    std::shuffle(strata.begin(), strata.end(), random);
    int nCalibration = 0;
    size_t nStratum = 0;
    // Bounds the loop on a very slow machine; it measures nothing.
    const auto stopStarting = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    int nState = 0; // 0: the file is plain, 1: it carries the layer
    int nInterrupted = 0;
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
                static_cast<int>(std::max(nFinishedBy, 1) * (strata[nStratum++] + u) / KILLS);
        }
        SCOPED_TRACE("kill after " + std::to_string(nDelayMs) + " ms");
        const char* command = nState == 0 ? "encrypt" : "decrypt";
        const pid_t pid = CCliProcess::Start({command, "--full", path}, password + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        ::kill(pid, SIGKILL);
        const CCliResult run = CCliProcess::WaitFor(pid);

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
        // A killed run cannot remove its working copy; nothing else may be left.
        for (const std::string& name : m_dir.List()) {
            if (name == "large.bin")
                continue;
            ASSERT_EQ(name.rfind("$$zandrovelkis$$", 0), 0u) << name;
            ASSERT_EQ(name.substr(name.size() - 4), ".tmp") << name;
            ::unlink(m_dir.File(name).c_str());
        }
        nState = nNewState;
    }
    EXPECT_GT(nInterrupted, 0) << "no kill landed while the CLI was working";

    // Whatever the last kill left, the file still works: back to the original.
    if (nState == 1) {
        r = Op("decrypt", path, password, {"--full"});
        ASSERT_EQ(r.nExit, 0) << r.strErr;
    }
    EXPECT_TRUE(ReadLarge(path) == original);
}

} // namespace
