// The in-place rewrite (hard links, a folder we cannot write): before the
// first byte changes, the complete new content is on disk in a redo record;
// a rewrite stopped at any point is finished by the next run that meets the
// file, but only when every chunk of it is provably old or new.
#include "FaultInjection.h"
#include "FileSystem.h"
#include "LayerHelpers.h"
#include "RedoRecord.h"
#include "SystemCalls.h"
#include "WorkingCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBody = 2600000; // three pieces of the rewrite, over the partial limit

int CallsOf(EFault kind, const std::function<void()>& fn) {
    AfxClearFaults();
    fn();
    const int n = AfxFaultCallCount(kind);
    AfxClearFaults();
    return n;
}

class RedoTest : public ::testing::Test {
protected:
    void TearDown() override { AfxClearFaults(); }

    // a and b: two names of one file.
    void MakeLinked(const Bytes& content) {
        WriteAll(m_a, content);
        ASSERT_EQ(::link(m_a.c_str(), m_b.c_str()), 0);
    }
    std::string RecordOf(const std::string& path) const {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return CRedoRecord::PathFor(CString(m_dir.Path()), st.st_dev, st.st_ino).Str();
    }
    bool Exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

    // Runs the operation with the nth call of a kind failing; returns the
    // error's kept-record name (empty when none).
    std::string FailAt(EFault kind, int nth, int err, bool bAdd, int nMode) {
        AfxClearFaults();
        AfxInjectFault(kind, nth, err);
        std::string kept;
        try {
            RunLayer(m_engine, m_a, "pw", bAdd, nMode);
            ADD_FAILURE() << "the injected failure was not reported";
        } catch (const CFileException& e) {
            kept = e.m_strKeptCopy.Str();
            if (!kept.empty()) {
                const std::string text = e.GetErrorMessage().Str();
                EXPECT_NE(text.find(kept), std::string::npos) << text;
                EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
            }
        }
        AfxClearFaults();
        return kept;
    }

    CTempFolder m_dir;
    std::string m_a = m_dir.File("a.bin"), m_b = m_dir.File("b.bin");
    CLayerEngine m_engine;
};

// The rewrite stopped at different points, growing (encrypt) and shrinking
// (decrypt): the record names itself in the error, holds the new content, and
// the next inspection finishes the file at both names and says so.
TEST_F(RedoTest, RewriteStoppedAnywhereIsFinishedByTheNextRun) {
    struct CCase {
        const char* pszWhat;
        bool bAdd;
        int nMode;
        EFault kind;
        int nFromEnd; // which call, counted back from the run's last one (0 = last)
    };
    const CCase cases[] = {
        {"encrypt, second piece fails", true, 1, EFault::Write, 1},
        {"encrypt, last piece fails", true, 1, EFault::Write, 0},
        {"encrypt, flush after the rewrite fails", true, 1, EFault::Flush, 1},
        {"encrypt partial, the trailer's piece fails", true, 0, EFault::Write, 0},
        {"decrypt, second piece fails", false, 1, EFault::Write, 1},
        {"decrypt, cutting the trailer off fails", false, 1, EFault::SetLength, 0},
    };
    const Bytes original = RandomBytes(kBody, 30);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ::unlink(m_a.c_str());
        ::unlink(m_b.c_str());
        MakeLinked(original);
        if (!c.bAdd) {
            ASSERT_EQ(RunLayer(m_engine, m_a, "pw", true, c.nMode).eResult, ELayerResult::Done);
        }
        const Bytes before = ReadAll(m_a);
        // A twin run, undone again, tells how many calls of the kind a run makes.
        const std::string twin = m_dir.File("twin.bin"), twinLink = m_dir.File("twin2.bin");
        WriteAll(twin, before);
        ASSERT_EQ(::link(twin.c_str(), twinLink.c_str()), 0);
        const int n = CallsOf(c.kind, [&] { RunLayer(m_engine, twin, "pw", c.bAdd, c.nMode); });
        ::unlink(twin.c_str());
        ::unlink(twinLink.c_str());

        const std::string kept = FailAt(c.kind, n - c.nFromEnd, EIO, c.bAdd, c.nMode);
        ASSERT_EQ(kept, RecordOf(m_a)) << "no record named";
        ASSERT_TRUE(Exists(kept));
        const Bytes record = ReadAll(kept);
        const size_t nNew = before.size() + (c.bAdd ? (before.size() == kBody ? 49 : 33) : 0) -
                            (c.bAdd ? 0 : 49);
        const Bytes expected(record.begin(), record.begin() + static_cast<long>(nNew));

        CString strMessage;
        EXPECT_EQ(CWorkingCopy::FinishInterruptedRewrite(CString(m_b), strMessage),
                  ERedo::Finished)
            << strMessage.Str();
        EXPECT_EQ(strMessage.Str(), ZvText::kRedoFinished);
        EXPECT_EQ(ReadAll(m_a), expected);
        EXPECT_EQ(ReadAll(m_b), expected);
        EXPECT_FALSE(Exists(kept));
        EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
        // And it is the operation's result: undone, the original is back.
        if (c.bAdd) {
            ASSERT_EQ(RunLayer(m_engine, m_b, "pw", false, c.nMode).eResult, ELayerResult::Done);
        }
        EXPECT_EQ(ReadAll(m_a), original);
    }
}

// A file someone changed after the rewrite stopped is not the interrupted
// rewrite any more: it is left alone, the record kept and named, and no
// operation touches the file until the user has looked.
TEST_F(RedoTest, FileChangedSinceTheInterruptionIsLeftAloneAndTheRecordNamed) {
    struct CCase {
        const char* pszWhat;
        std::function<void(const std::string& file, const std::string& record)> change;
    };
    const CCase cases[] = {
        {"a byte not yet rewritten",
         [](const std::string& f, const std::string&) {
             Bytes b = ReadAll(f);
             b[b.size() - 300000] ^= 1;
             WriteAll(f, b);
         }},
        {"a byte already rewritten",
         [](const std::string& f, const std::string&) {
             Bytes b = ReadAll(f);
             b[5000] ^= 1;
             WriteAll(f, b);
         }},
        {"a byte appended",
         [](const std::string& f, const std::string&) {
             Bytes b = ReadAll(f);
             b.push_back(7);
             WriteAll(f, b);
         }},
        {"the record damaged",
         [](const std::string&, const std::string& r) {
             Bytes b = ReadAll(r);
             b[100] ^= 1;
             WriteAll(r, b);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ::unlink(m_a.c_str());
        ::unlink(m_b.c_str());
        MakeLinked(RandomBytes(kBody, 31));
        const std::string twin = m_dir.File("twin.bin"), twinLink = m_dir.File("twin2.bin");
        WriteAll(twin, ReadAll(m_a));
        ASSERT_EQ(::link(twin.c_str(), twinLink.c_str()), 0);
        const int n = CallsOf(EFault::Write, [&] { RunLayer(m_engine, twin, "pw", true, 1); });
        ::unlink(twin.c_str());
        ::unlink(twinLink.c_str());
        const std::string kept = FailAt(EFault::Write, n - 1, EIO, true, 1);
        ASSERT_FALSE(kept.empty());
        c.change(m_a, kept);
        const Bytes changed = ReadAll(m_a);

        CString strMessage;
        EXPECT_EQ(CWorkingCopy::FinishInterruptedRewrite(CString(m_a), strMessage), ERedo::Kept);
        EXPECT_NE(strMessage.Str().find(kept), std::string::npos) << strMessage.Str();
        EXPECT_EQ(ReadAll(m_a), changed);
        EXPECT_TRUE(Exists(kept));
        const CLayerOutcome o = RunLayer(m_engine, m_a, "other", true);
        EXPECT_EQ(o.eResult, ELayerResult::Refused);
        EXPECT_NE(o.strText.Str().find(kept), std::string::npos) << o.strText.Str();
        EXPECT_EQ(ReadAll(m_a), changed);
        ::unlink(kept.c_str());
    }
}

// The complete new content reaches the disk before the first byte of the
// file changes, and a full disk strikes before that too: a failure there
// leaves the file as it was and nothing behind.
TEST_F(RedoTest, FailureBeforeTheRewriteLeavesTheFileAndNothingElse) {
    struct CCase {
        const char* pszWhat;
        EFault kind;
        int nth;
        int err;
        int nCause;
    };
    const CCase cases[] = {
        {"the record cannot be flushed", EFault::Flush, 1, EIO, CFileException::hardIO},
        {"no room to reserve the rewrite", EFault::Allocate, 1, ENOSPC, CFileException::diskFull},
        {"no room for the copy", EFault::Write, 1, ENOSPC, CFileException::diskFull},
    };
    MakeLinked(RandomBytes(kBody, 32));
    const Bytes before = ReadAll(m_a);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        AfxInjectFault(c.kind, c.nth, c.err);
        try {
            RunLayer(m_engine, m_a, "pw", true, 1);
            ADD_FAILURE() << "the injected failure was not reported";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, c.nCause);
            EXPECT_TRUE(e.m_strKeptCopy.IsEmpty());
            // The user's file is what the error names, not a copy that is gone.
            EXPECT_EQ(e.m_strFileName.Str(), m_a);
        }
        AfxClearFaults();
        EXPECT_EQ(ReadAll(m_a), before);
        EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
    }
}

// A rewrite that finished leaves no record; a record of another file (another
// inode) is never used.
TEST_F(RedoTest, RecordsBelongToOneInode) {
    MakeLinked(RandomBytes(5000, 33));
    ASSERT_EQ(RunLayer(m_engine, m_a, "pw", true).eResult, ELayerResult::Done);
    EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
    CString strMessage;
    EXPECT_EQ(CWorkingCopy::FinishInterruptedRewrite(CString(m_a), strMessage), ERedo::None);
    EXPECT_TRUE(strMessage.IsEmpty());

    // A record moved to another file's name is refused as not belonging.
    std::string other = m_dir.File("other.bin");
    const std::string otherLink = m_dir.File("other2.bin");
    WriteAll(other, RandomBytes(kBody, 34));
    ASSERT_EQ(::link(other.c_str(), otherLink.c_str()), 0);
    const int n = CallsOf(EFault::Write, [&] {
        WriteAll(m_dir.File("t"), ReadAll(other));
        ::link(m_dir.File("t").c_str(), m_dir.File("t2").c_str());
        RunLayer(m_engine, m_dir.File("t"), "pw", true, 1);
    });
    ::unlink(m_dir.File("t").c_str());
    ::unlink(m_dir.File("t2").c_str());
    std::swap(m_a, other); // FailAt works on m_a
    const std::string kept = FailAt(EFault::Write, n - 1, EIO, true, 1);
    std::swap(m_a, other);
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(::rename(kept.c_str(), RecordOf(m_a).c_str()), 0);
    const Bytes mine = ReadAll(m_a);
    EXPECT_EQ(CWorkingCopy::FinishInterruptedRewrite(CString(m_a), strMessage), ERedo::Kept);
    EXPECT_EQ(ReadAll(m_a), mine);
}

} // namespace
