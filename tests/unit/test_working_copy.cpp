#include "FaultInjection.h"
#include "FileSystem.h"
#include "Keystream.h"
#include "LayerHelpers.h"
#include "SystemCalls.h"
#include "WorkingCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    // The name leads to the copy being written, which starts empty.
    EXPECT_TRUE(ReadAll(name).empty());
    named.File().Write("copy", 4);
    EXPECT_EQ(ReadAll(name), (Bytes{'c', 'o', 'p', 'y'}));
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

// Runs fn in a child process as the unprivileged user 65534 when we are
// root (as is CI), so the checks that only bite an ordinary user run; as an
// ordinary user, in a child all the same. The child's result is its exit
// status: 0 when every check passed, else the number of the first failed one.
int AsOrdinaryUser(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(99);
        // A change of user makes the process undumpable, which closes
        // /proc/self/fd to it; an ordinary user's own run is dumpable.
        ::prctl(PR_SET_DUMPABLE, 1);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void GiveToOrdinaryUser(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
}

// A planted file or link at the name the copy tries first is never opened or
// written through: the copy takes another name. Both ways of naming a copy:
// the unnamed copy linked for the rename, and the named one where unnamed
// files are not to be had.
TEST_F(WorkingCopyTest, PlantedNameIsNeverWrittenThrough) {
    const std::string path = m_dir.File("doc.bin"), victim = m_dir.File("victim.bin");
    const std::string planted = m_dir.File("$$zandrovelkis$$AAAAAA.tmp");
    const Bytes original = RandomBytes(3000, 40), victimBytes = RandomBytes(200, 41);
    for (bool bUnnamed : {true, false}) {
        for (bool bLink : {true, false}) {
            SCOPED_TRACE(std::string(bUnnamed ? "unnamed copy" : "named copy") +
                         (bLink ? ", a link planted" : ", a file planted"));
            WriteAll(path, original);
            WriteAll(victim, victimBytes);
            ::unlink(planted.c_str());
            if (bLink)
                ASSERT_EQ(::symlink("victim.bin", planted.c_str()), 0);
            else
                WriteAll(planted, victimBytes);
            // A planted file held open and locked, so it is no stale copy to clean up.
            const int fdPlanted = bLink ? -1 : ::open(planted.c_str(), O_RDONLY);
            if (!bLink) {
                ASSERT_EQ(::flock(fdPlanted, LOCK_EX), 0);
            }
            AfxSetNextUniqueNames({"AAAAAA", "AAAAAA", "BBBBBB"});
            if (!bUnnamed)
                AfxInjectFault(EFault::TempFile, 1, EOPNOTSUPP);
            ASSERT_EQ(RunLayer(m_engine, path, "pw", true).eResult, ELayerResult::Done);
            AfxClearFaults();
            if (fdPlanted >= 0)
                ::close(fdPlanted);
            EXPECT_EQ(ReadAll(victim), victimBytes);
            struct stat st {};
            ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
            EXPECT_EQ(bLink, S_ISLNK(st.st_mode));
            if (!bLink) {
                EXPECT_EQ(ReadAll(planted), victimBytes);
            }
            EXPECT_EQ(ReadAll(path).size(), original.size() + 49);
            ASSERT_EQ(RunLayer(m_engine, path, "pw", false).eResult, ELayerResult::Done);
            EXPECT_EQ(ReadAll(path), original);
        }
    }
}

// Copies a killed run left under a name are removed by the next operation
// in the folder; one that a live run holds (locked), and files that only look
// alike, stay.
TEST_F(WorkingCopyTest, StaleNamedCopiesAreRemovedLiveOnesKept) {
    const std::string path = m_dir.File("doc.bin");
    WriteAll(path, RandomBytes(1000, 42));
    const std::vector<std::string> kept = {"$$zandrovelkis$$.tmp", "$$zandrovelkis$$Ab3.tmp",
                                           "$$zandrovelkis$$live01.tmp", "doc.bin"};
    for (const char* name : {"$$zandrovelkis$$stale1.tmp", "$$zandrovelkis$$Zz9Qq0.tmp",
                             "$$zandrovelkis$$.tmp", "$$zandrovelkis$$Ab3.tmp",
                             "$$zandrovelkis$$live01.tmp"})
        WriteAll(m_dir.File(name), RandomBytes(10, 43));
    const int fdLive = ::open(m_dir.File("$$zandrovelkis$$live01.tmp").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fdLive, LOCK_EX), 0);
    ASSERT_EQ(RunLayer(m_engine, path, "pw", true).eResult, ELayerResult::Done);
    ::close(fdLive);
    EXPECT_EQ(m_dir.List(), kept);
}

// Extended attributes and a POSIX ACL (itself an attribute) survive an
// operation both ways the file can be replaced, and so do both times.
TEST_F(WorkingCopyTest, AttributesAclAndTimesSurvive) {
    // A POSIX ACL as the kernel stores it: version 2, then (tag, permissions,
    // id) entries: owner rw-, user 65534 r--, group r--, mask r--, others ---.
    const unsigned char acl[] = {2, 0, 0, 0, 1,    0, 6, 0, 0xff, 0xff, 0xff, 0xff,
                                 2, 0, 4, 0, 0xfe, 0xff, 0, 0, 4, 0, 4, 0,
                                 0xff, 0xff, 0xff, 0xff, 0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,
                                 0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    auto get = [](const std::string& p, const char* name) {
        char buf[256];
        const ssize_t n = ::getxattr(p.c_str(), name, buf, sizeof buf);
        return n < 0 ? std::string("<none>") : std::string(buf, static_cast<size_t>(n));
    };
    for (bool bLinked : {false, true}) {
        SCOPED_TRACE(bLinked ? "rewritten in place" : "replaced by a rename");
        const std::string path = m_dir.File("doc.bin"), other = m_dir.File("other.bin");
        ::unlink(path.c_str());
        ::unlink(other.c_str());
        const Bytes original = RandomBytes(4000, 44);
        WriteAll(path, original);
        if (bLinked) {
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        }
        if (::setxattr(path.c_str(), "user.origin", "scanner-7", 9, 0) != 0)
            GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
        if (::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0)
            GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
        const std::string aclBefore = get(path, "system.posix_acl_access");
        SetTimes(path, 1000000000, 1200000000);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        for (bool bAdd : {true, false}) {
            ASSERT_EQ(RunLayer(m_engine, path, "pw", bAdd).eResult, ELayerResult::Done);
            EXPECT_EQ(get(path, "user.origin"), "scanner-7");
            EXPECT_EQ(get(path, "system.posix_acl_access"), aclBefore);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode, before.st_mode);
            EXPECT_EQ(st.st_atim.tv_sec, before.st_atim.tv_sec);
            EXPECT_EQ(st.st_atim.tv_nsec, before.st_atim.tv_nsec);
            EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        EXPECT_EQ(ReadAll(path), original);
    }
}

// Holes are copied as holes: a large sparse file does not fill the disk.
TEST_F(WorkingCopyTest, SparseFileStaysSparse) {
    const std::string path = m_dir.File("disk.img");
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
        ASSERT_EQ(::pwrite(fd, "middle", 6, 512l << 20), 6);
        ASSERT_EQ(::ftruncate(fd, 1l << 30), 0);
        ::close(fd);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (st.st_blocks * 512 > (1 << 20))
        GTEST_SKIP() << "this file system keeps no holes";
    for (bool bAdd : {true, false}) {
        ASSERT_EQ(RunLayer(m_engine, path, "pw", bAdd).eResult, ELayerResult::Done);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, 16l << 20) << (bAdd ? "encrypted" : "decrypted");
    }
    EXPECT_EQ(st.st_size, 1l << 30);
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[6] = {};
    ASSERT_EQ(::pread(fd, buf, 6, 512l << 20), 6);
    ::close(fd);
    EXPECT_EQ(std::string(buf, 6), "middle");
}

// Root working on another user's file gives the new file that user's owner
// and group.
TEST_F(WorkingCopyTest, OwnerAndGroupAreKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own a file as another user";
    const std::string path = m_dir.File("theirs.bin");
    WriteAll(path, RandomBytes(1000, 45));
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    for (bool bAdd : {true, false}) {
        ASSERT_EQ(RunLayer(m_engine, path, "pw", bAdd).eResult, ELayerResult::Done);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// An ordinary user's read-only, hard-linked file is rewritten in place with
// the write bit added for the while; whatever happens, it is read-only again:
// after a rewrite that failed half way, and after the next run finished it.
TEST_F(WorkingCopyTest, ReadOnlyFileIsReadOnlyAgainAfterAFailedRewrite) {
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0777), 0);
    const std::string a = m_dir.File("a.bin"), b = m_dir.File("b.bin");
    const Bytes original = RandomBytes(2600000, 46);
    WriteAll(a, original);
    GiveToOrdinaryUser(a);
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
    const int nFailed = AsOrdinaryUser([&]() -> int {
        CLayerEngine engine;
        // The twin run tells which write is the rewrite's second piece.
        const std::string t = m_dir.File("t.bin"), t2 = m_dir.File("t2.bin");
        WriteAll(t, original);
        ::link(t.c_str(), t2.c_str());
        ::chmod(t.c_str(), 0444);
        AfxClearFaults();
        RunLayer(engine, t, "pw", true, 1);
        const int n = AfxFaultCallCount(EFault::Write);
        ::unlink(t.c_str());
        ::unlink(t2.c_str());
        AfxClearFaults();
        AfxInjectFault(EFault::Write, n - 1, EIO);
        try {
            RunLayer(engine, a, "pw", true, 1);
            return 1;
        } catch (const CFileException& e) {
            if (e.m_strKeptCopy.IsEmpty())
                return 2;
        }
        AfxClearFaults();
        struct stat st {};
        if (::stat(a.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444)
            return 3; // the failure left the write bit on
        if (CWorkingCopy::FinishInterruptedRewrite(CString(b)).IsEmpty())
            return 4;
        if (::stat(a.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444)
            return 5; // finishing left it on
        if (RunLayer(engine, a, "pw", false, 1).eResult != ELayerResult::Done)
            return 6;
        return ReadAll(b) == original ? 0 : 7;
    });
    EXPECT_EQ(nFailed, 0);
}

} // namespace
