// The working copy written in one pass: the user's file read, the keystream
// XORed on and the copy written as the transform goes, the untouched rest of
// a partial layer copied by the kernel, the keystream made on a thread of its
// own, and a batch's keystream made once. Whatever way it is made, the
// result must be the one the keystream on memory gives, and a failure must
// leave the user's file as it was with no thread left behind.
#include "FaultInjection.h"
#include "Keystream.h"
#include "LayerHelpers.h"
#include "TrailerFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t C = CKeystream::CHUNK;
constexpr size_t P = static_cast<size_t>(CKeystream::PARTIAL_LIMIT);

// The body as the old two-step way made it (copy the file, then XOR the
// range in place), with the keystream on memory, which the keystream tests
// prove against the plain digests.
Bytes Expected(const Bytes& body, const std::string& password, int nMode) {
    Bytes out = body;
    const size_t nRange = nMode == 1 ? out.size() : std::min(out.size(), P);
    CMd5 md5;
    CKeystream ks(md5, CString(password));
    CString chain = ks.ComputeVerifier();
    if (nRange)
        ks.Apply(out.data(), nRange, 0, chain);
    return out;
}

Bytes BodyOf(const Bytes& file, size_t nBody) {
    return Bytes(file.begin(), file.begin() + static_cast<long>(nBody));
}

int ThreadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

class OnePassTest : public ::testing::Test {
protected:
    void TearDown() override { AfxClearFaults(); }
    CTempFolder m_dir;
    CLayerEngine m_engine;
};

// Sizes around the chunk, the ring of chunks made ahead, the partial limit
// and the pieces the rest is copied in, with the keystream on its own thread
// and, for a few, on the caller's where no thread can be had.
TEST_F(OnePassTest, OutputIsTheKeystreamOnMemoryAtEverySize) {
    struct CCase {
        size_t size;
        bool bFull, bPartial, bNoThreadToo;
    } const cases[] = {
        {1, true, true, false},
        {31, true, true, false},
        {32, true, false, false},
        {33, true, true, true},
        {C - 1, true, false, false},
        {C, true, false, false},
        {C + 1, true, true, true},
        {2 * C + 31, true, false, false},
        {P - 1, false, true, false},
        {P, true, true, false},
        {P + 1, true, true, true},
        {(CKeystream::AHEAD + 2) * C + 45, true, false, true},
        {P + static_cast<size_t>(CKeystream::COPY_PIECE) + 7, false, true, false},
    };
    const std::string path = m_dir.File("doc.bin");
    for (const CCase& c : cases) {
        const Bytes original = RandomBytes(c.size, static_cast<uint32_t>(c.size));
        for (int nMode : {0, 1}) {
            if (!(nMode == 1 ? c.bFull : c.bPartial))
                continue;
            for (bool bThread : {true, false}) {
                if (!bThread && !c.bNoThreadToo)
                    continue;
                SCOPED_TRACE("size " + std::to_string(c.size) + ", mode " +
                             std::to_string(nMode) + (bThread ? "" : ", no thread"));
                WriteAll(path, original);
                if (!bThread)
                    AfxInjectFault(EFault::Thread, 1, EAGAIN);
                ASSERT_EQ(RunLayer(m_engine, path, "one pass", true, nMode).eResult,
                          ELayerResult::Done);
                const Bytes added = ReadAll(path);
                ASSERT_EQ(added.size(), c.size + 49);
                EXPECT_TRUE(BodyOf(added, c.size) == Expected(original, "one pass", nMode));
                if (!bThread)
                    AfxInjectFault(EFault::Thread, 1, EAGAIN);
                ASSERT_EQ(RunLayer(m_engine, path, "one pass", false, nMode).eResult,
                          ELayerResult::Done);
                EXPECT_TRUE(ReadAll(path) == original);
                AfxClearFaults();
            }
        }
    }
}

// The body that passes through the thread, checked block by block the plain
// way: every 32 bytes of keystream must be HexDigest(password + the block
// before), V before the first.
TEST_F(OnePassTest, ChainThroughTheThreadEqualsThePlainDigestAtRandomBlocks) {
    const size_t size = (CKeystream::AHEAD + 3) * C + 77;
    const std::string path = m_dir.File("zeros.bin");
    WriteAll(path, Bytes(size, 0)); // zeros XOR keystream: the keystream itself
    const std::string password = "a password of forty bytes, two blocks!!";
    ASSERT_EQ(RunLayer(m_engine, path, password, true, 1).eResult, ELayerResult::Done);
    const Bytes added = ReadAll(path);
    const std::string key(added.begin(), added.begin() + static_cast<long>(size));

    CMd5 md5;
    const std::string v =
        md5.HexDigest(CString(password + md5.HexDigest(CString(password)).Str())).Str();
    std::mt19937 gen(97);
    std::uniform_int_distribution<size_t> offset(0, size - 1);
    for (int pick = 0; pick < 3000; ++pick) {
        const size_t b = offset(gen) / 32;
        const std::string before = b == 0 ? v : key.substr(32 * (b - 1), 32);
        const std::string plain = md5.HexDigest(CString(password + before)).Str();
        ASSERT_EQ(key.substr(32 * b, 32), plain.substr(0, std::min<size_t>(32, size - 32 * b)))
            << "block " << b;
    }
}

// The rest of a partial layer, with a hole in it, copied by the kernel; where
// the kernel answers that it cannot copy here (at once, or a piece later),
// read and write copy the rest, to the same bytes; a real failure of the copy
// leaves the user's file as it was.
TEST_F(OnePassTest, RestIsCopiedByTheKernelOrByReadAndWrite) {
    const size_t size = P + static_cast<size_t>(CKeystream::COPY_PIECE) + 1000;
    const size_t holeFrom = 3 * C, holeTo = 9 * C;
    const std::string path = m_dir.File("rest.bin");
    Bytes original = RandomBytes(size, 50);
    std::fill(original.begin() + holeFrom, original.begin() + holeTo, 0);
    const Bytes expected = Expected(original, "pw", 0);
    struct CCase {
        const char* pszWhat;
        int nth; // which call of the kernel's copy fails; 0: none
        int err;
        bool bFails;
    } const cases[] = {
        {"the kernel copies", 0, 0, false},
        {"another file system", 1, EXDEV, false},
        {"no support, a piece later", 2, EOPNOTSUPP, false},
        {"an old kernel", 1, ENOSYS, false},
        {"a read error", 1, EIO, true},
        {"a full disk, a piece later", 2, ENOSPC, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        {
            // Written with a real hole where the file system keeps them.
            const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, original.data(), holeFrom, 0), static_cast<ssize_t>(holeFrom));
            ASSERT_EQ(
                ::pwrite(fd, original.data() + holeTo, size - holeTo, static_cast<off_t>(holeTo)),
                static_cast<ssize_t>(size - holeTo));
            ::close(fd);
        }
        ASSERT_TRUE(ReadAll(path) == original);
        AfxClearFaults();
        if (c.nth)
            AfxInjectFault(EFault::CopyRange, c.nth, c.err);
        bool bThrew = false;
        try {
            RunLayer(m_engine, path, "pw", true, 0);
        } catch (const CFileException&) {
            bThrew = true;
        }
        EXPECT_GE(AfxFaultCallCount(EFault::CopyRange), c.nth) << "the copy never got there";
        AfxClearFaults();
        EXPECT_EQ(bThrew, c.bFails);
        EXPECT_FALSE(HasWorkingCopy(m_dir));
        if (c.bFails) {
            EXPECT_TRUE(ReadAll(path) == original);
            continue;
        }
        EXPECT_TRUE(BodyOf(ReadAll(path), size) == expected);
        ASSERT_EQ(RunLayer(m_engine, path, "pw", false, 0).eResult, ELayerResult::Done);
        EXPECT_TRUE(ReadAll(path) == original);
    }
}

// A read or write failing while the keystream's thread is ahead (or waiting
// for a free slot): the error comes out, the user's file is as it was, no
// copy is left, and the thread is gone, not left waiting.
TEST_F(OnePassTest, FailureMidwayStopsTheKeystreamThreadAndLeavesTheFile) {
    const size_t size = (CKeystream::AHEAD + 3) * C + 5;
    const std::string path = m_dir.File("doc.bin");
    const Bytes original = RandomBytes(size, 51);
    struct CCase {
        const char* pszWhat;
        EFault kind;
        int nth;
    } const cases[] = {
        {"the first chunk's write", EFault::Write, 1},
        {"the third chunk's write", EFault::Write, 3},
        {"the last chunk's write", EFault::Write, static_cast<int>(CKeystream::AHEAD) + 4},
        {"the third chunk's read", EFault::Read, 4}, // after the trailer's look
    };
    const int nThreads = ThreadCount();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        WriteAll(path, original);
        AfxClearFaults();
        AfxInjectFault(c.kind, c.nth, EIO);
        EXPECT_THROW(RunLayer(m_engine, path, "pw", true, 1), CFileException);
        EXPECT_GE(AfxFaultCallCount(c.kind), c.nth) << "the failure was never reached";
        AfxClearFaults();
        EXPECT_EQ(ThreadCount(), nThreads) << "a thread was left behind";
        EXPECT_TRUE(ReadAll(path) == original);
        EXPECT_FALSE(HasWorkingCopy(m_dir));
    }
}

// A batch sharing one cache gives every file what it would get alone:
// shorter and longer than what the cache holds, the longest not first, both
// modes; a cache made for another password is not used for this one.
TEST_F(OnePassTest, BatchWithASharedKeystreamEqualsEachFileAlone) {
    const size_t nLimit = 2 * C + 64;
    const size_t sizes[] = {40, C + 5, 3 * C + 17, 1000, 2 * C + 100, P + 3 * C};
    for (int nMode : {1, 0}) {
        SCOPED_TRACE("mode " + std::to_string(nMode));
        CKeystreamCache cache(nLimit);
        for (const std::string password : {"first batch", "second batch"}) {
            SCOPED_TRACE(password);
            size_t nLongest = 0;
            for (size_t i = 0; i < std::size(sizes); ++i) {
                const size_t size = sizes[i];
                const Bytes original = RandomBytes(size, static_cast<uint32_t>(60 + i));
                const std::string path = m_dir.File("batch" + std::to_string(i) + ".bin");
                const std::string alone = m_dir.File("alone" + std::to_string(i) + ".bin");
                WriteAll(path, original);
                WriteAll(alone, original);
                CLayerRequest req;
                req.strFile = CString(path);
                req.strPassword = CString(password);
                req.nMode = nMode;
                req.pKeystreamCache = &cache;
                ASSERT_EQ(m_engine.AddLayer(req).eResult, ELayerResult::Done);
                ASSERT_EQ(RunLayer(m_engine, alone, password, true, nMode).eResult,
                          ELayerResult::Done);
                const Bytes batch = ReadAll(path);
                EXPECT_TRUE(BodyOf(batch, size) == BodyOf(ReadAll(alone), size))
                    << "file " << i << " of " << size << " bytes";
                EXPECT_EQ(ReadTrailerOf(batch).layers.at(0).strRecord,
                          ReadTrailerOf(ReadAll(alone)).layers.at(0).strRecord);
                nLongest = std::max(nLongest, nMode == 1 ? size : std::min(size, P));
                // It keeps the start of the keystream, whole blocks, up to its limit.
                EXPECT_EQ(cache.Length(), std::min(nLongest / 32 * 32, nLimit));

                req.nLayers = 1;
                ASSERT_EQ(m_engine.RemoveLayer(req).eResult, ELayerResult::Done);
                EXPECT_TRUE(ReadAll(path) == original) << "file " << i;
            }
        }
    }
}

} // namespace
