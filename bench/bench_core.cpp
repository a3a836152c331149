// Speed of the core: the digest, the keystream, the body transform and a
// whole add + remove round on real files. Figures print as throughput.
#include "BenchFolder.h"
#include "Keystream.h"
#include "LayerEngine.h"
#include "Md5.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ULONGLONG kMiB = 1ull << 20;
const CString kPassword("benchmark-password");

// One folder for the whole run; each file size is written once and shared by
// the benchmarks that need it (a round gives the file back as it was).
std::unique_ptr<CBenchFolder> g_pFolder;
std::map<ULONGLONG, std::string> g_files;

const std::string& FileOfSize(ULONGLONG nBytes) {
    auto it = g_files.find(nBytes);
    if (it == g_files.end()) {
        const std::string strName = std::to_string(nBytes) + ".bin";
        it = g_files.emplace(nBytes, g_pFolder->MakeFile(strName, nBytes)).first;
    }
    return it->second;
}

void SetDigestRate(benchmark::State& state, int64_t nDigests) {
    state.counters["digests/s"] =
        benchmark::Counter(static_cast<double>(nDigests), benchmark::Counter::kIsRate);
}

// 0 bytes, a password and one keystream block (the keystream's every call),
// 1 KiB and 1 MiB.
void BM_Md5HexDigest(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::string strInput(n, '\0');
    for (size_t i = 0; i < n; ++i)
        strInput[i] = static_cast<char>('a' + i % 26);
    const CString strData(strInput);
    CMd5 md5;
    for (auto _ : state) {
        CString strDigest = md5.HexDigest(strData);
        benchmark::DoNotOptimize(strDigest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    SetDigestRate(state, state.iterations());
}
BENCHMARK(BM_Md5HexDigest)->ArgName("bytes")->Arg(0)->Arg(40)->Arg(1024)->Arg(1 << 20);

// The keystream on memory, 1 MiB at a time as the transform feeds it. Each
// digest hashes the password and 32 characters: up to 23 password bytes that
// is one MD5 block per 32 bytes of body, from 24 bytes on it is two (a
// password's whole 64-byte blocks are compressed once, so 100 bytes is two).
void BM_KeystreamApply(benchmark::State& state) {
    const size_t n = static_cast<size_t>(kMiB);
    std::vector<BYTE> buf(n, 0x5a);
    CMd5 md5;
    CKeystream keystream(md5, CString(std::string(static_cast<size_t>(state.range(0)), 'p')));
    CString strChain = keystream.ComputeVerifier();
    ULONGLONG nOffset = 0;
    for (auto _ : state) {
        keystream.Apply(buf.data(), n, nOffset, strChain);
        nOffset += n;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    SetDigestRate(state, state.iterations() * static_cast<int64_t>(n / 32));
}
BENCHMARK(BM_KeystreamApply)
    ->ArgName("password_bytes")
    ->Arg(8)
    ->Arg(40)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

// The body transform from an open 16 MiB file into another, as a working
// copy is written: all of it in full mode, the first 2,000,000 bytes in
// partial mode and the rest copied by the kernel. The files stay in the page
// cache.
void BM_TransformBody(benchmark::State& state) {
    const int nMode = static_cast<int>(state.range(0));
    const ULONGLONG nSize = 16 * kMiB;
    CFile src(FileOfSize(nSize).c_str(), CFile::modeRead | CFile::typeBinary);
    const std::string strOut = FileOfSize(nSize) + ".out";
    CFile dst(strOut.c_str(), CFile::modeReadWrite | CFile::modeCreate | CFile::typeBinary);
    CMd5 md5;
    CKeystream keystream(md5, kPassword);
    const CString strVerifier = keystream.ComputeVerifier();
    for (auto _ : state)
        benchmark::DoNotOptimize(keystream.TransformBody(src, dst, 0, strVerifier, nMode));
    dst.Close();
    CFile::Remove(strOut.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nSize));
}
BENCHMARK(BM_TransformBody)
    ->ArgName("full")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What the user waits for: AddLayer then RemoveLayer on a real file, working
// copy, flush to disk and rename included. Throughput counts the file's size
// once per round.
void BM_LayerRound(benchmark::State& state) {
    const ULONGLONG nSize = static_cast<ULONGLONG>(state.range(0)) * kMiB;
    const int nMode = static_cast<int>(state.range(1));
    CLayerEngine engine;
    CLayerRequest add{CString(FileOfSize(nSize)), kPassword, nMode, 0, 1};
    CLayerRequest remove = add;
    remove.nLayers = 1;
    for (auto _ : state) {
        const CLayerOutcome added = engine.AddLayer(add);
        const CLayerOutcome removed = engine.RemoveLayer(remove);
        // A refused operation would time nothing worth reporting.
        if (added.eResult != ELayerResult::Done) {
            state.SkipWithError(added.strText.GetString());
            break;
        }
        if (removed.eResult != ELayerResult::Done || removed.nLayers != 0) {
            state.SkipWithError(removed.strText.GetString());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nSize));
}
BENCHMARK(BM_LayerRound)
    ->ArgNames({"MiB", "full"})
    ->ArgsProduct({{1, 16, 128}, {1, 0}})
    // Wall time: the flushes to disk are part of what the user waits for.
    ->UseRealTime()
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_pFolder = std::make_unique<CBenchFolder>();
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const CFileException& e) {
        std::fprintf(stderr, "file error: %s\n", e.GetErrorMessage().GetString());
        g_pFolder.reset();
        return 1;
    }
    benchmark::Shutdown();
    g_pFolder.reset();
    return 0;
}
