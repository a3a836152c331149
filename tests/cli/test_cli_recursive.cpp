// -r: folders on the command line stand for the regular files below them.
#include "CliTestBase.h"

#include "CliText.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The output line for a path: one that holds a line break or a backslash is
// escaped, and the line marked by a leading backslash.
std::string OutLine(const std::string& path, const std::string& text) {
    if (path.find_first_of("\n\\") == std::string::npos)
        return Line(path, text);
    std::string escaped;
    for (char c : path)
        escaped += c == '\n'   ? std::string("\\n")
                   : c == '\\' ? std::string("\\\\")
                               : std::string(1, c);
    return "\\" + Line(escaped, text);
}

// Everything below a folder, links not followed: each path with what it is
// ("file:<bytes>", "link:<target>", "fifo", "dir").
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> all;
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        DIR* d = ::opendir(folder.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            struct stat st {};
            ::lstat(path.c_str(), &st);
            if (S_ISDIR(st.st_mode)) {
                all[path] = "dir";
                folders.push_back(path);
            } else if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
                all[path] = "link:" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
            } else if (S_ISFIFO(st.st_mode)) {
                all[path] = "fifo";
            } else {
                const Bytes data = ReadAll(path);
                all[path] = "file:" + std::string(data.begin(), data.end());
            }
        }
        ::closedir(d);
    }
    return all;
}

class CliRecursiveTest : public CliTest {
protected:
    std::string Folder(const std::string& relative) {
        const std::string path = m_dir.File(relative);
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
        return path;
    }
    std::string File(const std::string& relative, uint32_t seed) {
        return Make(relative, RandomBytes(100 + seed, seed));
    }
};

// The whole walk: nested and hidden folders, hidden files, names with a line
// break and a backslash, a FIFO, links to a folder and a file outside and a
// link back up, a second hard link, the program's own working copy and redo
// record names, and the running program with its window beside it. Every
// regular file gets exactly one layer, in byte order of the names, depth
// first; nothing else changes; the password is asked for once.
TEST_F(CliRecursiveTest, EveryRegularFileBelowIsDoneOnceAndNothingElseIsTouched) {
    const std::string outside = Folder("outside");
    Folder("outside/folder");
    File("outside/folder/inner.txt", 1);
    File("outside/kept.txt", 2);

    const std::string tree = Folder("tree");
    Folder("tree/.config");
    Folder("tree/sub");
    Folder("tree/sub/deep");
    Folder("tree/sub/deep/er");
    const std::vector<std::string> files = {
        File("tree/.config/settings", 3),
        File("tree/.hidden", 4),
        File("tree/B", 5),
        File("tree/a.txt", 6),
        File("tree/back\\slash", 7),
        File("tree/sub/deep/er/leaf.bin", 8),
        File("tree/sub/z.txt", 9),
        File("tree/two\nlines.txt", 10),
    };
    ASSERT_EQ(::mkfifo(m_dir.File("tree/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("../outside/folder", m_dir.File("tree/to-outside-folder").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/kept.txt", m_dir.File("tree/to-outside-file").c_str()), 0);
    ASSERT_EQ(::symlink("..", m_dir.File("tree/sub/again").c_str()), 0);
    ASSERT_EQ(::link(m_dir.File("tree/a.txt").c_str(), m_dir.File("tree/sub/a-hard").c_str()), 0);
    // A working copy in use by another run (so no run takes it for a stale
    // one to remove), and a redo record for some other file.
    const std::string copy = File("tree/$$zandrovelkis$$Ab12Cd.tmp", 11);
    const int fdCopy = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdCopy, 0);
    ASSERT_EQ(::flock(fdCopy, LOCK_EX), 0);
    File("tree/sub/$$zandrovelkis$$pending-for-inode-12-on-34.tmp", 12);
    // The program runs from inside the tree, its window beside it.
    const std::string cli = m_dir.File("tree/zandrovelkis-cli");
    WriteAll(cli, ReadAll(CCliProcess::Path()));
    ASSERT_EQ(::chmod(cli.c_str(), 0755), 0);
    File("tree/zandrovelkis", 13);

    auto before = Snapshot(m_dir.Path());
    CCliResult r = CCliProcess::RunProgram({cli, "encrypt", "-r", tree}, "pw\n");
    EXPECT_EQ(r.nExit, 0) << r.strOut << r.strErr;
    std::string expected;
    for (const std::string& path : files)
        expected += OutLine(path, ZvText::kEncrypted);
    EXPECT_EQ(r.strOut, expected);
    EXPECT_EQ(r.strErr, Line(tree + "/fifo", ZvCliText::kSkippedNotRegular) +
                            Line(tree + "/sub/again", ZvCliText::kSkippedLink) +
                            Line(tree + "/to-outside-file", ZvCliText::kSkippedLink) +
                            Line(tree + "/to-outside-folder", ZvCliText::kSkippedLink));

    // One layer each (a.txt once, though it has two names); all else as it was.
    const auto after = Snapshot(m_dir.Path());
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, what] : before) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(after.count(path));
        const bool bDone = std::find(files.begin(), files.end(), path) != files.end() ||
                           path == tree + "/sub/a-hard";
        if (bDone) {
            EXPECT_EQ(after.at(path).size(), what.size() + 49);
            EXPECT_EQ(StatusOf(path), OutLine(path, LayersText(1, 1)));
        } else {
            EXPECT_EQ(after.at(path), what);
        }
    }

    // Back, from a terminal: one prompt for the whole tree. The built program
    // runs this time, so its stand-ins in the tree would be ordinary files.
    for (const std::string& path : {cli, tree + "/zandrovelkis"}) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        before.erase(path);
    }
    r = CCliProcess::RunOnTerminal({"decrypt", "--recursive", tree}, {"密码: "}, {"pw\n"});
    ASSERT_FALSE(r.bHung) << r.strOut;
    EXPECT_EQ(r.nExit, 0) << r.strOut;
    size_t nPrompts = 0;
    for (size_t at = r.strOut.find("密码: "); at != std::string::npos;
         at = r.strOut.find("密码: ", at + 1))
        ++nPrompts;
    EXPECT_EQ(nPrompts, 1u) << r.strOut;
    EXPECT_EQ(Snapshot(m_dir.Path()), before);
    ::close(fdCopy);
}

// The order is that of the names' bytes, depth first, whatever order the
// folder has on disk; a folder or file met twice is listed once; a trailing
// slash does not double.
TEST_F(CliRecursiveTest, StatusListsInByteOrderDepthFirstAndEachFileOnce) {
    const std::string tree = Folder("t");
    Folder("t/a");
    Folder("t/a/b");
    for (const char* name : {"t/b.txt", "t/a.txt", "t/a/z.txt", "t/a/b/c.txt", "t/B"})
        File(name, 20);
    const std::string base = tree + "/";

    const CCliResult r = Cli({"status", "-r", base, tree, base + "a.txt"});
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strOut, Line(base + "B", ZvText::kStatusPlain) +
                            Line(base + "a/b/c.txt", ZvText::kStatusPlain) +
                            Line(base + "a/z.txt", ZvText::kStatusPlain) +
                            Line(base + "a.txt", ZvText::kStatusPlain) +
                            Line(base + "b.txt", ZvText::kStatusPlain));
    EXPECT_EQ(r.strErr, "");
}

// Exit statuses with -r: those of the files, as without it; skipped entries
// change nothing; a folder that cannot be read is a file error.
TEST_F(CliRecursiveTest, ExitStatusIsThatOfTheFilesAndAnUnreadableFolderIsAFileError) {
    {
        SCOPED_TRACE("a file the password does not open");
        CTempFolder dir;
        const std::string plain = dir.File("plain");
        WriteAll(plain, RandomBytes(50, 30));
        const CCliResult r = Cli({"decrypt", "-r", dir.Path()}, "pw\n");
        EXPECT_EQ(r.nExit, 1);
        EXPECT_EQ(r.strOut, Line(plain, ZvText::kNoMatch));
        EXPECT_EQ(ReadAll(plain), RandomBytes(50, 30));
    }
    {
        SCOPED_TRACE("only entries to skip: no password is read");
        CTempFolder dir;
        ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
        const CCliResult r = Cli({"encrypt", "-r", dir.Path()}, "");
        EXPECT_EQ(r.nExit, 0);
        EXPECT_EQ(r.strOut, "");
        EXPECT_EQ(r.strErr, Line(dir.File("fifo"), ZvCliText::kSkippedNotRegular));
    }
    {
        SCOPED_TRACE("a name that does not exist, as without -r");
        const std::string missing = m_dir.File("missing");
        const CCliResult r = Cli({"encrypt", "-r", missing}, "pw\n");
        EXPECT_EQ(r.nExit, 2);
        EXPECT_EQ(r.strErr, Line(missing, FileError(CFileException::fileNotFound, missing)));
    }
    {
        SCOPED_TRACE("a folder that cannot be read; the others are still done");
        CTempFolder dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string closed = dir.File("closed");
        const std::string open = dir.File("open.txt");
        ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
        WriteAll(closed + "/secret", RandomBytes(40, 31));
        WriteAll(open, RandomBytes(40, 32));
        ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
        std::vector<std::string> argv{CCliProcess::Path(), "encrypt", "-r", dir.Path()};
        if (::geteuid() == 0) {
            // Root reads any folder: the run is nobody's, on nobody's files.
            if (::access("/usr/bin/setpriv", X_OK) != 0)
                GTEST_SKIP() << "as root, needs setpriv to act as another user";
            for (const std::string& p : {dir.Path(), closed, closed + "/secret", open})
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const CCliResult r = CCliProcess::RunProgram(argv, "pw\n");
        ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
        EXPECT_EQ(r.nExit, 2);
        EXPECT_EQ(r.strErr, Line(closed, FileError(CFileException::accessDenied, closed)));
        EXPECT_EQ(r.strOut, Line(open, ZvText::kEncrypted));
        EXPECT_EQ(ReadAll(closed + "/secret"), RandomBytes(40, 31));
    }
}

// Without -r nothing changes: a folder is refused as a file error, and a
// name with a line break still takes one line.
TEST_F(CliRecursiveTest, WithoutRecursiveAFolderIsRefusedAndOddNamesStayOnOneLine) {
    const std::string folder = Folder("folder");
    const std::string inside = File("folder/inside", 40);
    const std::string odd = File("odd\nname\\", 41);
    const CCliResult r = Cli({"encrypt", folder, odd}, "pw\n");
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.strErr, Line(folder, FileError(CFileException::accessDenied, folder)));
    EXPECT_EQ(r.strOut, OutLine(odd, ZvText::kEncrypted));
    EXPECT_EQ(ReadAll(inside), RandomBytes(140, 40));
}

} // namespace
