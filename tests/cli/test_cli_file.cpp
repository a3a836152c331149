// What the command line does to a file beyond its layers: the program's own
// files, whose file it is, its times; and how it reads the password when
// that goes wrong.
#include "CliTestBase.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kSetpriv = "/usr/bin/setpriv";

// The CLI as the unprivileged user 65534, started by root.
std::vector<std::string> AsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                  CCliProcess::Path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

#define REQUIRE_ROOT_AND_SETPRIV()                                                                 \
    do {                                                                                           \
        if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0)                                     \
            GTEST_SKIP() << "needs root and setpriv to act as another user";                      \
    } while (0)

// The program refuses its own executables, however they are named: the
// running one, the window's beside it, through a link, a hard link, "./name".
TEST_F(CliTest, TheProgramsOwnFilesAreRefusedHoweverNamed) {
    // An installed layout: both programs in one folder.
    const std::string cli = m_dir.File("zandrovelkis-cli"), app = m_dir.File("zandrovelkis");
    WriteAll(cli, ReadAll(CCliProcess::Path()));
    ASSERT_EQ(::chmod(cli.c_str(), 0755), 0);
    const Bytes appBytes = RandomBytes(5000, 50);
    WriteAll(app, appBytes);
    ASSERT_EQ(::symlink("zandrovelkis-cli", m_dir.File("link").c_str()), 0);
    ASSERT_EQ(::link(app.c_str(), m_dir.File("hard").c_str()), 0);
    const Bytes cliBytes = ReadAll(cli);
    const std::string other = Make("other.txt", RandomBytes(300, 51));

    const std::string cd = "cd '" + m_dir.Path() + "' && ";
    for (const std::string& name :
         {cli, app, m_dir.File("link"), m_dir.File("hard"), std::string("./zandrovelkis-cli"),
          std::string("./zandrovelkis")}) {
        SCOPED_TRACE(name);
        // From inside the folder, so "./name" means the program's neighbour.
        const std::string out = m_dir.File("out.txt");
        const std::string cmd = cd + "echo pw | ./zandrovelkis-cli encrypt '" + name + "' >'" +
                                out + "' 2>&1; echo $? >>'" + out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const Bytes text = ReadAll(out);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  Line(name, ZvText::kStatusSelf) + "1\n");
        const std::string status = cd + "./zandrovelkis-cli status '" + name + "' >'" + out + "'";
        ASSERT_EQ(std::system(status.c_str()), 0);
        const Bytes statusText = ReadAll(out);
        EXPECT_EQ(std::string(statusText.begin(), statusText.end()),
                  Line(name, ZvText::kStatusSelf));
    }
    EXPECT_EQ(ReadAll(cli), cliBytes);
    EXPECT_EQ(ReadAll(app), appBytes);
    // Anything else in the folder is an ordinary file.
    const CCliResult r = CCliProcess::RunProgram({cli, "encrypt", other}, "pw\n");
    EXPECT_EQ(r.strOut, Line(other, ZvText::kEncrypted));
}

TEST_F(CliTest, APasswordWithANulByteIsRefused) {
    const Bytes original = RandomBytes(300, 52);
    const std::string path = Make("doc", original);
    const CCliResult r = Op("encrypt", path, std::string("pw\0x", 4));
    EXPECT_EQ(r.nExit, 1);
    EXPECT_TRUE(Contains(r.strErr, ZvText::kPasswordNul)) << r.strErr;
    EXPECT_EQ(ReadAll(path), original);
}

// Standard input that cannot be read is a read error, never an empty password.
TEST_F(CliTest, UnreadableInputIsAReadError) {
    const Bytes original = RandomBytes(300, 53);
    const std::string path = Make("doc", original);
    const std::string err = m_dir.File("err.txt");
    for (const char* redirect : {"<&-", "</", "0>>'" /* write-only */}) {
        SCOPED_TRACE(redirect);
        std::string in = redirect;
        if (in.back() == '\'')
            in += m_dir.File("sink") + "'";
        const std::string cmd = std::string("'") + CCliProcess::Path() + "' encrypt '" + path +
                                "' " + in + " >/dev/null 2>'" + err + "'";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2);
        const Bytes text = ReadAll(err);
        EXPECT_TRUE(Contains(std::string(text.begin(), text.end()), "无法读取密码"));
        EXPECT_EQ(ReadAll(path), original);
    }
}

// Ended from outside at the prompt, the terminal echoes again.
TEST_F(CliTest, SignalsAtThePromptGiveTheTerminalItsEchoBack) {
    const Bytes original = RandomBytes(300, 54);
    const std::string path = Make("doc", original);
    for (int nSignal : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(nSignal));
        // At the first prompt, and at the second after a typed answer.
        for (size_t nAnswers : {0u, 1u}) {
            const std::vector<std::string> answers(nAnswers, "secret\n");
            const CCliResult r = CCliProcess::RunOnTerminal(
                {"encrypt", path}, {"密码: ", "再次输入密码: "}, answers, nSignal);
            ASSERT_FALSE(r.bHung) << r.strOut;
            EXPECT_EQ(r.nSignal, nSignal);
            EXPECT_TRUE(r.bEchoAtEnd);
            EXPECT_EQ(ReadAll(path), original);
        }
    }
}

// Encrypting, inspecting and decrypting leave both times as they were, to
// the nanosecond.
TEST_F(CliTest, AccessAndModificationTimesAreKept) {
    const std::string path = Make("doc", RandomBytes(3000, 55));
    const struct timespec t[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    for (const char* command : {"encrypt", "status", "decrypt", "status"}) {
        SCOPED_TRACE(command);
        const CCliResult r = *command == 's' ? Cli({"status", path}) : Op(command, path, "pw");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, t[0].tv_sec);
        EXPECT_EQ(st.st_atim.tv_nsec, t[0].tv_nsec);
        EXPECT_EQ(st.st_mtim.tv_sec, t[1].tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, t[1].tv_nsec);
    }
}

// Whose file it is: a user who may not write a file itself and does not own
// it is refused, whatever the folder allows; one who may write it (but not
// its folder) gets it rewritten in place, keeping its owner, with a warning
// for the times only the owner can set, and no copy left anywhere.
TEST_F(CliTest, AnotherUsersFileIsRefusedUnlessItMayBeWritten) {
    REQUIRE_ROOT_AND_SETPRIV();
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    CTempFolder tmp;
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0);
    const std::vector<std::string> env{"TMPDIR=" + tmp.Path()};

    // Root's 0644 file in a folder anyone may write.
    const std::string open = m_dir.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string theirs = open + "/theirs.txt";
    const Bytes original = RandomBytes(2000, 56);
    WriteAll(theirs, original);
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    CCliResult r = CCliProcess::RunProgram(AsNobody({"encrypt", theirs}), "pw\n", env);
    EXPECT_EQ(r.nExit, 2) << r.strOut << r.strErr;
    EXPECT_EQ(r.strErr, Line(theirs, FileError(CFileException::accessDenied, theirs)));
    EXPECT_EQ(ReadAll(theirs), original);
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);

    // Root's 0666 file in root's 0755 folder.
    const std::string shared = m_dir.File("shared.txt");
    WriteAll(shared, original);
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    r = CCliProcess::RunProgram(AsNobody({"encrypt", shared}), "pw\n", env);
    EXPECT_EQ(r.nExit, 0) << r.strOut << r.strErr;
    EXPECT_EQ(r.strOut, Line(shared, ZvText::kEncrypted));
    EXPECT_TRUE(Contains(r.strErr, shared + "\t警告：")) << r.strErr;
    EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n'), 1) << r.strErr;
    EXPECT_EQ(ReadAll(shared).size(), original.size() + 49);
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(tmp.List(), std::vector<std::string>{});
    EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"open", "shared.txt"}));
    // And back: the plaintext is nowhere but in the file.
    r = CCliProcess::RunProgram(AsNobody({"decrypt", shared}), "pw\n", env);
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(ReadAll(shared), original);
    EXPECT_EQ(tmp.List(), std::vector<std::string>{});
}

} // namespace
