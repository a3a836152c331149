/*
 * Tests of the platform layer that the rest of the program stands on: byte strings, password
 * encoding, environment and command-line lookups, telling the program's own file apart, file error
 * texts and the rules for opening and reading files. Each test builds its own inputs, often in a
 * CTempFolder, and checks the results directly. The two tests that change process state restore it
 * when they pass: the environment in the temp-folder test and the working directory in the
 * program-file test.
 */
#include "CFile.h"
#include "CFileException.h"
#include "Encoding.h"
#include "SystemCalls.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Zero and 0xFF bytes written into the middle keep the length at 32, so CString counts bytes
// rather than stopping at a zero, and equality compares every byte.
TEST(CStringBytes, HoldsZeroBytesAndCountsBytes) {
    CString s;
    s.Format("%s", "00000000000000000000000000000000");
    s.SetAt(3, '\0');
    s.SetAt(31, '\xFF');
    EXPECT_EQ(s.GetLength(), 32);
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(static_cast<unsigned char>(s.GetAt(31)), 0xFF);
    EXPECT_FALSE(s == CString("00000000000000000000000000000000"));
    CString text;
    // Multi-byte UTF-8 around the %d must pass through Format unchanged.
    text.Format("文件加密%d层", 12);
    EXPECT_EQ(text.Str(), "文件加密12层");
}

TEST(Encoding, PasswordsBecomeGbkBytes) {
    struct Case {
        const char* utf8;
        const char* gbk; // null: must be refused
    } const cases[] = {
        {"secret", "secret"},  {"密码", "\xC3\xDC\xC2\xEB"},
        {"€", "\x80"}, // code page 936 has the euro sign
        {"😀", nullptr},        {"ok😀", nullptr},
        {"\xC3\x28", nullptr}, // not UTF-8 at all
    };
    // Each output starts as "unchanged"; for refused inputs only the false return is checked, not
    // what out holds afterwards.
    for (const auto& c : cases) {
        CString out("unchanged");
        const bool ok = AfxUtf8ToAnsi(c.utf8, out);
        if (c.gbk) {
            EXPECT_TRUE(ok) << c.utf8;
            EXPECT_EQ(out.Str(), c.gbk) << c.utf8;
        } else {
            EXPECT_FALSE(ok) << c.utf8;
        }
    }
    // The reverse direction must turn the same GBK pair back into the UTF-8 text.
    std::string back;
    ASSERT_TRUE(AfxAnsiToUtf8(CString("\xC3\xDC\xC2\xEB"), back));
    EXPECT_EQ(back, "密码");
}

// temp and TEMP are unset first so only TMPDIR can answer; then a mixed-case TeMp takes precedence
// over TMPDIR, and with neither set the result falls back to /tmp; TMPDIR is restored only if it
// was set before.
TEST(SystemCalls, TempFolderIsLookedUpCaseInsensitively) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    unsetenv("temp");
    unsetenv("TEMP");
    setenv("TMPDIR", "/from/tmpdir", 1);
    EXPECT_EQ(AfxGetTempFolder().Str(), "/from/tmpdir");
    setenv("TeMp", "/from/temp", 1);
    EXPECT_EQ(AfxGetTempFolder().Str(), "/from/temp");
    unsetenv("TeMp");
    unsetenv("TMPDIR");
    EXPECT_EQ(AfxGetTempFolder().Str(), "/tmp");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
}

// argv[0] is replaced by the module's own path, which is quoted, and only the argument containing
// a space gets quotes.
TEST(SystemCalls, CommandLineIsRebuiltAsAWindowsShellWritesIt) {
    const char* argv[] = {"zandrovelkis", "/data/plain.txt", "/my data/report.doc"};
    AfxSetCommandLine(3, argv);
    const std::string exe = AfxGetModuleFileName().Str();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(std::string(GetCommandLineA()),
              "\"" + exe + "\" /data/plain.txt \"/my data/report.doc\"");
    char buf[4096];
    // The returned count is the path's length without its terminating zero.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), exe.size());
    EXPECT_EQ(std::string(buf), exe);
}

// The program's own file is recognised however it is named: its path, a
// link to it, a second hard link, "./name" from its folder.
TEST(SystemCalls, ProgramFileIsKnownByIdentityNotByName) {
    const std::string exe = AfxGetModuleFileName().Str();
    const std::string folder = exe.substr(0, exe.rfind('/'));
    const std::string base = exe.substr(exe.rfind('/') + 1);
    CTempFolder dir;
    const std::string link = dir.File("link"), hard = dir.File("hard"), other = dir.File("other");
    ASSERT_EQ(::symlink(exe.c_str(), link.c_str()), 0);
    WriteAll(other, RandomBytes(10, 1));
    // A hard link fails across file systems, so that check runs only when link succeeded.
    const bool bHard = ::link(exe.c_str(), hard.c_str()) == 0; // one file system only

    EXPECT_TRUE(AfxIsProgramFile(CString(exe)));
    EXPECT_TRUE(AfxIsProgramFile(CString(link)));
    if (bHard) {
        EXPECT_TRUE(AfxIsProgramFile(CString(hard)));
    }
    EXPECT_FALSE(AfxIsProgramFile(CString(other)));
    EXPECT_FALSE(AfxIsProgramFile(CString(dir.File("absent"))));
    // A directory, an absent path and an empty name must all be refused.
    EXPECT_FALSE(AfxIsProgramFile(CString(folder)));
    EXPECT_FALSE(AfxIsProgramFile(CString("")));
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // Bare and ./ names resolve against the working directory, which is restored afterwards.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    EXPECT_TRUE(AfxIsProgramFile(CString("./" + base)));
    EXPECT_TRUE(AfxIsProgramFile(CString(base)));
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(FileErrors, CausesMapToTheFrameworkTexts) {
    struct Case {
        int err;
        const char* text;
    } const cases[] = {
        {ENOENT, "没有找到 /x/f。"},
        {EACCES, "对 /x/f 的存取被拒绝。"},
        {ENOSPC, "在存取 /x/f 时磁盘已满。"},
        {EIO, "在存取 /x/f 时一个硬件输入/输出错误被报告。"},
        {EMFILE, "无法打开 /x/f 因为太多文件已被打开。"},
        {ENOTDIR, "/x/f 中包含无效的路径。"},
        {EXDEV, "在对 /x/f 进行访问时发生了一个不明错误。"},
    };
    for (const auto& c : cases) {
        // OsErrorToException turns errno into a cause; EXDEV has no text of its own and falls to
        // the generic one.
        const CFileException e(CFileException::OsErrorToException(c.err), c.err, "/x/f");
        EXPECT_EQ(e.GetErrorMessage().Str(), c.text) << c.err;
    }
    EXPECT_EQ(CFileException(CFileException::endOfFile).GetErrorMessage().Str(),
              "试图越过其尾端对 一未命名文件 进行读写。");
}

// Opening a FIFO for reading could wait for a writer, so this test completes only if Open refuses
// without waiting; all three paths must give accessDenied.
TEST(FileAccess, NoRegularFileIsRefusedWithoutBlocking) {
    CTempFolder dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.Path(), std::string("/dev/null")}) {
        CFile file;
        CFileException e;
        EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &e)) << path;
        EXPECT_EQ(e.m_cause, CFileException::accessDenied) << path;
    }
    // The constructor form throws instead of returning false.
    EXPECT_THROW(CFile(dir.File("absent").c_str(), CFile::modeRead), CFileException);
}

TEST(FileAccess, ShortReadIsAnErrorWhereExactnessIsNeeded) {
    CTempFolder dir;
    WriteAll(dir.File("f"), Bytes(10, 'x'));
    CFile file(dir.File("f").c_str(), CFile::modeRead);
    char buf[16];
    // Read returns the 10 bytes there are for a 16-byte request; ReadExactly must throw endOfFile,
    // and seeking 11 back from the end of a 10-byte file must throw.
    EXPECT_EQ(file.Read(buf, sizeof buf), 10u);
    file.SeekToBegin();
    try {
        file.ReadExactly(buf, sizeof buf);
        FAIL() << "a short read went unnoticed";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
    }
    EXPECT_THROW(file.Seek(-11, CFile::end), CFileException);
}

} // namespace
