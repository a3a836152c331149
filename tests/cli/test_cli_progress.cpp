// Long work on the command line: a progress line on a terminal only, and
// SIGINT/SIGTERM stopping it cleanly with the shell's status.
#include "CliTestBase.h"
#include "Messages.h"
#include "ProgressLine.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {
// Each 1 MiB piece of a pass takes at least this much longer.
const std::string kSlow = "ZV_TEST_SLOW_PIECES_MS=120";

struct timespec MtimeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}
bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

// Stopped in the middle of the first of two files: both exactly as they
// were, nothing else in the folder, a line for each, the shell's status.
TEST_F(CliTest, SignalsStopTheWorkAndLeaveEveryFileAsItWas) {
    for (int nSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(nSignal));
        const Bytes first = RandomBytes(8u << 20, 60), second = RandomBytes(3000, 61);
        const std::string a = Make("a.bin", first), b = Make("b.bin", second);
        const struct timespec ta = MtimeOf(a), tb = MtimeOf(b);
        const CCliResult r =
            CCliProcess::RunAndSignal({"encrypt", "--full", a, b}, "pw\n", {kSlow}, nSignal, 400);
        ASSERT_FALSE(r.bHung);
        EXPECT_EQ(r.nExit, 128 + nSignal) << r.strOut << r.strErr;
        EXPECT_EQ(ReadAll(a), first);
        EXPECT_EQ(ReadAll(b), second);
        EXPECT_TRUE(SameTime(MtimeOf(a), ta));
        EXPECT_TRUE(SameTime(MtimeOf(b), tb));
        EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"a.bin", "b.bin"}));
        EXPECT_EQ(r.strOut, a + "\t" + ZvText::kCancelled + "\n" + b + "\t" + ZvText::kCancelled +
                                "\n");
        ::unlink(a.c_str());
        ::unlink(b.c_str());
    }
}

// The line is drawn on a terminal, for work that lasts, and never into a
// pipe or under --quiet.
TEST_F(CliTest, ProgressShowsOnATerminalOnly) {
    const std::string path = Make("big.bin", RandomBytes(8u << 20, 62));
    ::setenv("ZV_TEST_SLOW_PIECES_MS", "120", 1);
    const CCliResult shown = CCliProcess::RunOnTerminal({"encrypt", "--full", path},
                                                        {"密码: ", "再次输入密码: "},
                                                        {"pw\n", "pw\n"});
    const CCliResult quiet = CCliProcess::RunOnTerminal({"decrypt", "--full", "-q", path},
                                                        {"密码: "}, {"pw\n"});
    ::unsetenv("ZV_TEST_SLOW_PIECES_MS");
    ASSERT_EQ(shown.nExit, 0) << shown.strOut;
    EXPECT_NE(shown.strOut.find("%  "), std::string::npos) << shown.strOut;
    EXPECT_NE(shown.strOut.find("MiB / 8.0 MiB"), std::string::npos) << shown.strOut;
    // Taken away before the result line, which stands on a clean line.
    EXPECT_NE(shown.strOut.find("\r\033[K" + path + "\t加密成功！"), std::string::npos)
        << shown.strOut;
    ASSERT_EQ(quiet.nExit, 0) << quiet.strOut;
    EXPECT_EQ(quiet.strOut.find('%'), std::string::npos) << quiet.strOut;

    const CCliResult piped = CCliProcess::Run({"encrypt", "--full", path}, "pw\n", {kSlow});
    ASSERT_EQ(piped.nExit, 0);
    EXPECT_EQ(piped.strErr, "");
    EXPECT_EQ(piped.strOut, path + "\t加密成功！\n");
}

// What the line says, and that it fits the terminal whatever the name.
TEST(ProgressLineTest, TextFitsAndTells) {
    struct CCase {
        const char* pszName;
        std::uint64_t nDone, nTotal;
        double dSeconds;
        int nWidth;
        const char* pszHas;
    };
    const CCase cases[] = {
        {"/tmp/a.bin", 512u << 20, 1024u << 20, 2.0, 100, " 50%  512.0 MiB / 1.0 GiB  256.0 MiB/s  剩余 0:02"},
        {"/tmp/a.bin", 0, 1024u << 20, 0.5, 100, " 0%  0 B / 1.0 GiB"},
        {"/很长的/文件夹/名字/年度报告.docx", 3u << 20, 4u << 20, 3.0, 40, " 75%"},
        {"/x", 100, 100, 1.0, 60, " 100%  100 B / 100 B"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string line =
            CProgressLine::Format(c.pszName, c.nDone, c.nTotal, c.dSeconds, c.nWidth);
        EXPECT_NE(line.find(c.pszHas), std::string::npos) << line;
        // Columns: a Chinese character takes two, "…" one.
        int nColumns = 0;
        for (size_t i = 0; i < line.size();) {
            const auto ch = static_cast<unsigned char>(line[i]);
            const size_t len = ch < 0x80 ? 1 : ch >= 0xE0 ? 3 : 2;
            nColumns += len == 3 && line.compare(i, 3, "…") != 0 ? 2 : 1;
            i += len;
        }
        EXPECT_LE(nColumns, c.nWidth) << line;
    }
}
