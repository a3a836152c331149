#include "FaultInjection.h"
#include "Keystream.h"
#include "LayerHelpers.h"
#include "SystemCalls.h"
#include "WorkingCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CSnapshot {
    Bytes data;
    struct stat st {};
};

CSnapshot Snap(const std::string& path) {
    CSnapshot s;
    s.data = ReadAll(path);
    EXPECT_EQ(::stat(path.c_str(), &s.st), 0);
    return s;
}

void ExpectSameFile(const CSnapshot& before, const std::string& path, const std::string& what) {
    const CSnapshot now = Snap(path);
    EXPECT_EQ(now.data, before.data) << what;
    EXPECT_EQ(now.st.st_mode, before.st.st_mode) << what;
    EXPECT_EQ(now.st.st_ino, before.st.st_ino) << what;
    EXPECT_EQ(now.st.st_mtim.tv_sec, before.st.st_mtim.tv_sec) << what;
    EXPECT_EQ(now.st.st_mtim.tv_nsec, before.st.st_mtim.tv_nsec) << what;
}

void SetTimes(const std::string& path, time_t atime, time_t mtime) {
    const struct timespec t[2] = {{atime, 123456789}, {mtime, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

class WorkingCopyTest : public ::testing::Test {
protected:
    void TearDown() override { AfxClearFaults(); }
    CTempFolder m_dir;
    CLayerEngine m_engine;
};

TEST_F(WorkingCopyTest, ReadOnlyFileKeepsItsModeAndTimes) {
    const std::string path = m_dir.File("ro.txt");
    const Bytes original = RandomBytes(1000, 20);
    WriteAll(path, original);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    SetTimes(path, 1000000000, 1200000000);

    for (bool bAdd : {true, false}) {
        // Inspecting reads the file, which may move its access time; what must
        // be kept is the status the operation finds.
        CLayerRequest req;
        req.strFile = CString(path);
        req.strPassword = CString("pw");
        req.nLayers = CTrailer::Inspect(req.strFile).nLayers;
        SetTimes(path, 1000000000, 1200000000);
        const CLayerOutcome o = bAdd ? m_engine.AddLayer(req) : m_engine.RemoveLayer(req);
        ASSERT_EQ(o.eResult, ELayerResult::Done) << o.strText.Str();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
        EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
        EXPECT_EQ(m_dir.List(), std::vector<std::string>{"ro.txt"});
    }
    EXPECT_EQ(ReadAll(path), original);
}

TEST_F(WorkingCopyTest, SymbolicLinkProtectsItsTargetAndStaysALink) {
    const std::string target = m_dir.File("target.bin"), link = m_dir.File("link.bin");
    const Bytes original = RandomBytes(500, 21);
    WriteAll(target, original);
    ASSERT_EQ(::symlink("target.bin", link.c_str()), 0);
    ASSERT_EQ(RunLayer(m_engine, link, "pw", true).eResult, ELayerResult::Done);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(target).size(), original.size() + 49);
    ASSERT_EQ(RunLayer(m_engine, link, "pw", false).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(target), original);
}

TEST_F(WorkingCopyTest, HardLinkedFileChangesUnderEveryName) {
    const std::string a = m_dir.File("a.bin"), b = m_dir.File("b.bin");
    const Bytes original = RandomBytes(800, 22);
    WriteAll(a, original);
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0); // written in place all the same, and read-only again
    ASSERT_EQ(RunLayer(m_engine, a, "pw", true).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(b).size(), original.size() + 49);
    EXPECT_EQ(ReadAll(a), ReadAll(b));
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(RunLayer(m_engine, b, "pw", false).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(a), original);
    EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

// The copy has no name while it is made; where the file system cannot do
// that, it is made exclusively, readable by its owner only, locked, under a
// name of the form the old program used.
TEST_F(WorkingCopyTest, CopyHasNoNameOrAPrivateLockedUniqueOne) {
    const std::string path = m_dir.File("f.bin");
    WriteAll(path, RandomBytes(100, 23));
    {
        CWorkingCopy unnamed(CString(path.c_str()));
        unnamed.Prepare();
        EXPECT_TRUE(unnamed.GetPath().IsEmpty());
        EXPECT_EQ(m_dir.List(), std::vector<std::string>{"f.bin"});
        struct stat st {};
        ASSERT_EQ(::fstat(unnamed.File().GetHandle(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    AfxInjectFault(EFault::TempFile, 1, EOPNOTSUPP);
    CWorkingCopy named(CString(path.c_str()));
    named.Prepare();
    const std::string name = named.GetPath().Str();
    const std::string base = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(base.rfind("$$zandrovelkis$$", 0), 0u) << base;
    EXPECT_EQ(base.size(), std::string("$$zandrovelkis$$XXXXXX.tmp").size()) << base;
    EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(name), ReadAll(path));
    const int fd = ::open(name.c_str(), O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the copy in use is not locked";
    ::close(fd);
    named.Discard();
    EXPECT_EQ(::access(name.c_str(), F_OK), -1);
}

TEST_F(WorkingCopyTest, SecondOperationOnALockedFileIsRefused) {
    const std::string path = m_dir.File("busy.bin");
    WriteAll(path, RandomBytes(100, 24));
    const CSnapshot before = Snap(path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    try {
        RunLayer(m_engine, path, "pw", true);
        ADD_FAILURE() << "a locked file was worked on";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
    ::close(fd);
    ExpectSameFile(before, path, "locked");
    EXPECT_FALSE(HasWorkingCopy(m_dir));
}

TEST_F(WorkingCopyTest, FileChangedDuringTheOperationIsNotOverwritten) {
    const std::string path = m_dir.File("f.bin");
    WriteAll(path, RandomBytes(100, 25));
    CWorkingCopy copy(CString(path.c_str()));
    copy.Prepare();
    const Bytes theirs = RandomBytes(120, 26);
    WriteAll(path, theirs);
    EXPECT_FALSE(copy.CopyBack());
    copy.Discard();
    EXPECT_EQ(ReadAll(path), theirs);
    EXPECT_FALSE(HasWorkingCopy(m_dir));
}

TEST_F(WorkingCopyTest, NoRegularFileIsRefused) {
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, m_dir.Path(), m_dir.File("absent")})
        EXPECT_THROW(RunLayer(m_engine, path, "pw", true), CFileException) << path;
    EXPECT_EQ(m_dir.List(), std::vector<std::string>{"pipe"});
}

// Every system call of an operation is made to fail in turn: each failure
// must leave the user's file exactly as it was and no working copy behind.
TEST_F(WorkingCopyTest, FailureAtAnyStepLeavesTheFileAsItWas) {
    const EFault kinds[] = {EFault::Open,   EFault::Read, EFault::Write,     EFault::Flush,
                            EFault::Rename, EFault::Stat, EFault::SetLength, EFault::SetStatus};
    const char* names[] = {"open",   "read", "write",     "flush",
                           "rename", "stat", "setlength", "setstatus"};
    for (bool bAdd : {true, false}) {
        const std::string path = m_dir.File("doc.bin");
        WriteAll(path, RandomBytes(CKeystream::CHUNK + 77, 27)); // two chunks each way
        ASSERT_EQ(RunLayer(m_engine, path, "first", true, 1).eResult, ELayerResult::Done);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        SetTimes(path, 1100000000, 1300000000);
        for (size_t k = 0; k < std::size(kinds); ++k) {
            int failures = 0;
            for (int nth = 1;; ++nth) {
                const CSnapshot before = Snap(path);
                AfxClearFaults();
                AfxInjectFault(kinds[k], nth, kinds[k] == EFault::Write ? ENOSPC : EIO);
                bool bThrew = false;
                try {
                    RunLayer(m_engine, path, bAdd ? "second" : "first", bAdd, 1);
                } catch (const CFileException&) {
                    bThrew = true;
                }
                const bool bHit = AfxFaultCallCount(kinds[k]) >= nth;
                AfxClearFaults();
                const std::string what = std::string(bAdd ? "add" : "remove") + ", " + names[k] +
                                         " call " + std::to_string(nth);
                EXPECT_FALSE(HasWorkingCopy(m_dir)) << what;
                if (!bHit) {
                    EXPECT_FALSE(bThrew) << what;
                    // The last run went through: undo it for the next kind.
                    ASSERT_EQ(RunLayer(m_engine, path, bAdd ? "second" : "first", !bAdd, 1).eResult,
                              ELayerResult::Done);
                    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
                    SetTimes(path, 1100000000, 1300000000);
                    break;
                }
                ++failures;
                EXPECT_TRUE(bThrew) << what << ": the failure was not reported";
                ExpectSameFile(before, path, what);
            }
            EXPECT_GT(failures, 0) << names[k] << " never reached";
        }
    }
}

} // namespace
