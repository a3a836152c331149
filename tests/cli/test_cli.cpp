/*
 * End-to-end tests of the command-line program, run as a real process on files in a fresh folder.
 * They cover status lines, adding and removing layers in partial and full mode, the stored
 * maximum, refusals, several files in one run, command-line parsing, and how the password is read.
 * Each test builds its files, runs the CLI through CliTest's helpers, and checks the exit code and
 * each line of standard output and error against texts built from ZvText, then the file's bytes.
 * The exit code is 0 for success, 1 when a file is refused, and 2 for a file or usage error, which
 * outranks a refusal.
 */
#include "CliTestBase.h"

#include "LayerEngine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- status ---------------------------------------------------------------

TEST_F(CliTest, StatusGivesOneLineForEachFileInOrder) {
    // Each file has its own seed. Later tests compare ReadAll with a fresh RandomBytes call using
    // the same arguments, which relies on the same bytes coming back each time.
    const std::string plain = Make("plain.txt", RandomBytes(100, 1));
    const std::string empty = Make("empty", {});
    const std::string missing = m_dir.File("missing");
    const std::string one = Make("one", RandomBytes(10, 2));
    const std::string two = Make("two", RandomBytes(5000, 3));
    // one gets --max 5, so its status shows a stored maximum above its layer count.
    ASSERT_EQ(Op("encrypt", one, "a", {"--max", "5"}).nExit, 0);
    ASSERT_EQ(Op("encrypt", two, "a").nExit, 0);
    // The second layer raises two's maximum from 1 to 2, and putting a full layer over a partial
    // one shows that modes can be mixed.
    ASSERT_EQ(Op("encrypt", two, "b", {"--full"}).nExit, 0);
    // 48 bytes ending in a valid header block: too short to be protected.
    Bytes shortBytes = ReadAll(one);
    // one is 10 + 49 = 59 bytes, so erasing all but the last 48 drops the 10 body bytes and the
    // first byte the layer added.
    shortBytes.erase(shortBytes.begin(), shortBytes.end() - 48);
    const std::string tooShort = Make("short", shortBytes);

    // The lines come in argument order. A missing file is a status, not an error, so the exit code
    // stays 0 and standard error stays empty.
    const CCliResult r = Cli({"status", plain, empty, missing, one, two, tooShort});
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.strOut, Line(plain, ZvText::kStatusPlain) + Line(empty, ZvText::kStatusPlain) +
                            Line(missing, ZvText::kStatusMissing) + Line(one, LayersText(1, 5)) +
                            Line(two, LayersText(2, 2)) + Line(tooShort, ZvText::kStatusPlain));
    EXPECT_EQ(r.strErr, "");
}

TEST_F(CliTest, StatusOfAFolderOrAFifoIsAFileErrorAndTheOthersAreStillShown) {
    const std::string folder = m_dir.File("folder");
    const std::string fifo = m_dir.File("fifo");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string plain = Make("plain", RandomBytes(60, 4));

    // Unlike a missing file, a folder or a FIFO is reported on standard error with exit 2, while
    // the plain file between them is still listed.
    const CCliResult r = Cli({"status", folder, plain, fifo});
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.strOut, Line(plain, ZvText::kStatusPlain));
    // Both are reported as access denied, in argument order.
    EXPECT_EQ(r.strErr, Line(folder, FileError(CFileException::accessDenied, folder)) +
                            Line(fifo, FileError(CFileException::accessDenied, fifo)));
}

// --- adding and removing layers ------------------------------------------

struct CRoundTrip {
    size_t nSize;
    const char* pszMode; // "" partial, "--full"
};

class CliRoundTripTest : public CliTest, public ::testing::WithParamInterface<CRoundTrip> {};

TEST_P(CliRoundTripTest, OneLayerAddsFortyNineBytesAndDecryptingGivesTheOriginalBack) {
    const CRoundTrip c = GetParam();
    // Any nonempty mode string means full; the parameter list only ever uses "--full".
    const bool bFull = *c.pszMode != '\0';
    const std::vector<std::string> options =
        bFull ? std::vector<std::string>{c.pszMode} : std::vector<std::string>{};
    // The seed depends on the size, so each parameter set gets its own bytes.
    const Bytes original = RandomBytes(c.nSize, static_cast<uint32_t>(c.nSize) + 7);
    const std::string path = Make("doc.bin", original);

    CCliResult r = Op("encrypt", path, "secret", options);
    ASSERT_EQ(r.nExit, 0) << r.strOut << r.strErr;
    EXPECT_EQ(r.strOut, Line(path, ZvText::kEncrypted));
    EXPECT_EQ(r.strErr, "");
    const Bytes encrypted = ReadAll(path);
    // One layer on a plain file adds exactly 49 bytes, even to an empty file, which becomes 49
    // bytes long.
    ASSERT_EQ(encrypted.size(), c.nSize + 49);
    // Partial mode leaves the body past 2,000,000 bytes as it was; full mode none of it.
    const size_t nChanged = bFull ? c.nSize : std::min<size_t>(c.nSize, 2000000);
    EXPECT_TRUE(std::equal(original.begin() + static_cast<long>(nChanged), original.end(),
                           encrypted.begin() + static_cast<long>(nChanged)));
    // Only checked with at least 64 changed bytes; the 0-byte and 48-byte cases skip it.
    if (nChanged >= 64) {
        EXPECT_FALSE(std::equal(original.begin(), original.begin() + 64, encrypted.begin()));
    }
    // A plain file's maximum becomes 1 with its first layer.
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(1, 1)));
    // No working copy is left beside the file after either step.
    EXPECT_TRUE(OnlyFiles({"doc.bin"}));

    r = Op("decrypt", path, "secret", options);
    ASSERT_EQ(r.nExit, 0) << r.strOut << r.strErr;
    EXPECT_EQ(r.strOut, Line(path, ZvText::kDecrypted));
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(StatusOf(path), Line(path, ZvText::kStatusPlain));
    EXPECT_TRUE(OnlyFiles({"doc.bin"}));
}

// The cases run an empty file in both modes, and 2,100,000 bytes, which lies past the
// 2,000,000-byte partial limit, in both modes.
INSTANTIATE_TEST_SUITE_P(SizesAndModes, CliRoundTripTest,
                         ::testing::Values(CRoundTrip{0, ""}, CRoundTrip{0, "--full"},
                                           CRoundTrip{48, ""}, CRoundTrip{4097, "--full"},
                                           CRoundTrip{2100000, ""}, CRoundTrip{2100000, "--full"}),
                         [](const ::testing::TestParamInfo<CRoundTrip>& info) {
                             // A case is named by its size plus its mode, e.g. 2100000Full,
                             // because gtest names may hold only letters, digits and underscores.
                             return std::to_string(info.param.nSize) +
                                    (*info.param.pszMode ? "Full" : "Partial");
                         });

TEST_F(CliTest, ThreeLayersComeOffAsBThenAThenC) {
    const Bytes original = RandomBytes(3000, 11);
    const std::string path = Make("doc", original);
    ASSERT_EQ(Op("encrypt", path, "A").nExit, 0);
    ASSERT_EQ(Op("encrypt", path, "B", {"--full"}).nExit, 0);
    ASSERT_EQ(Op("encrypt", path, "C").nExit, 0);
    // The first layer adds 49 bytes and each later one 33, so 3000 bytes become 3115.
    ASSERT_EQ(ReadAll(path).size(), original.size() + 49 + 33 + 33);
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(3, 3)));

    // Layers come off in any order: the middle one, B, goes first, found by its password and mode.
    CCliResult r = Op("decrypt", path, "B", {"--full"});
    EXPECT_EQ(r.strOut, Line(path, ZvText::kDecrypted));
    // The maximum stays at 3 as layers come off.
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(2, 3)));
    // B's record is gone: the same password and mode no longer open anything.
    r = Op("decrypt", path, "B", {"--full"});
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(r.strOut, Line(path, ZvText::kNoMatch));
    ASSERT_EQ(Op("decrypt", path, "A").nExit, 0);
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(1, 3)));
    // Removing the last layer gives back the original bytes exactly, with no header left.
    ASSERT_EQ(Op("decrypt", path, "C").nExit, 0);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_TRUE(OnlyFiles({"doc"}));
}

struct CRefusal {
    const char* pszName;
    std::vector<std::pair<std::string, std::vector<std::string>>> layers; // password, options
    const char* pszCommand;
    const char* pszPassword;
    std::vector<std::string> options;
    const char* pszText;
};

TEST_F(CliTest, RefusalsExitOneAndLeaveTheFileAsItWas) {
    // Each case builds its layers first, then runs a command that must be refused with the given
    // text. A password already in use is refused whatever the mode and however deep its layer is.
    // Decrypting needs both the right password and the layer's own mode. --max 2 with two layers
    // in place leaves no room for a third.
    const std::vector<CRefusal> cases = {
        {"reused password, same mode", {{"pw", {}}}, "encrypt", "pw", {}, ZvText::kPasswordInUse},
        {"reused password, full after partial",
         {{"pw", {}}},
         "encrypt",
         "pw",
         {"--full"},
         ZvText::kPasswordInUse},
        {"reused password, partial after full, under a newer layer",
         {{"pw", {"--full"}}, {"other", {}}},
         "encrypt",
         "pw",
         {},
         ZvText::kPasswordInUse},
        {"right password, other mode", {{"pw", {}}}, "decrypt", "pw", {"--full"}, ZvText::kNoMatch},
        {"right password, other mode (full layer)",
         {{"pw", {"--full"}}},
         "decrypt",
         "pw",
         {},
         ZvText::kNoMatch},
        {"wrong password", {{"pw", {}}}, "decrypt", "wrong", {}, ZvText::kNoMatch},
        {"decrypting a plain file", {}, "decrypt", "pw", {}, ZvText::kNoMatch},
        {"maximum below the new count",
         {{"a", {}}, {"b", {}}},
         "encrypt",
         "c",
         {"--max", "2"},
         ZvText::kMaxOutOfRange},
    };
    for (const CRefusal& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets its own folder, so layers from an earlier case do not carry over.
        CTempFolder dir;
        const std::string path = dir.File("doc");
        WriteAll(path, RandomBytes(700, 5));
        for (const auto& [pw, options] : c.layers)
            ASSERT_EQ(Op("encrypt", path, pw, options).nExit, 0);
        const Bytes before = ReadAll(path);
        struct stat stBefore {};
        ASSERT_EQ(::stat(path.c_str(), &stBefore), 0);

        const CCliResult r = Op(c.pszCommand, path, c.pszPassword, c.options);
        EXPECT_EQ(r.nExit, 1);
        EXPECT_EQ(r.strOut, Line(path, c.pszText));
        EXPECT_EQ(r.strErr, "");
        EXPECT_EQ(ReadAll(path), before);
        struct stat stAfter {};
        ASSERT_EQ(::stat(path.c_str(), &stAfter), 0);
        // An unchanged inode shows that the file was not replaced by a renamed copy with the same
        // bytes.
        EXPECT_EQ(stAfter.st_ino, stBefore.st_ino) << "the file was replaced";
        EXPECT_EQ(dir.List(), std::vector<std::string>{"doc"}) << "a working copy was left";
    }
}

TEST_F(CliTest, MaximumIsKeptRaisedOrSetAsAsked) {
    const std::string path = Make("doc", RandomBytes(500, 6));
    struct CStep {
        const char* pszCommand;
        const char* pszPassword;
        std::vector<std::string> options;
        int nLayers, nMax;
    };
    // The steps run in order on the same file; each one lists the layer count and maximum expected
    // after it.
    const std::vector<CStep> steps = {
        {"encrypt", "a", {}, 1, 1},                // a plain file's maximum is 1
        {"encrypt", "b", {}, 2, 2},                // raised to the new count
        {"encrypt", "c", {"--max", "9"}, 3, 9},    // as given
        {"encrypt", "d", {}, 4, 9},                // kept
        {"decrypt", "d", {}, 3, 9},                // kept
        {"decrypt", "a", {"--max=4"}, 2, 4},       // as given, lowered
        {"encrypt", "e", {"--max", "3"}, 3, 3},    // the new count itself is allowed
        {"decrypt", "c", {"--max", "255"}, 2, 255}, // the top of the range
        {"encrypt", "f", {"--max", "0007"}, 3, 7},  // leading zeros are the same number
        {"encrypt", "g", {"--max=0255"}, 4, 255},
    };
    for (const CStep& s : steps) {
        SCOPED_TRACE(std::string(s.pszCommand) + " " + s.pszPassword);
        const CCliResult r = Op(s.pszCommand, path, s.pszPassword, s.options);
        // Every step must succeed. The status after it checks the count and the maximum together.
        ASSERT_EQ(r.nExit, 0) << r.strOut << r.strErr;
        EXPECT_EQ(StatusOf(path), Line(path, LayersText(s.nLayers, s.nMax)));
    }
}

// A header block as the program writes it: count, maximum, marker, magic
// word, marker, every byte XORed with the mask k.
Bytes HeaderBlock(int nCount, int nMax, unsigned char k) {
    // Bytes 0, 1, 2 and 15 of the 16-byte template are overwritten, so only the 12 letters between
    // them keep their template value. With k 0 the block is stored as written.
    const std::string tmpl = "000ZANDROVELKIS0";
    Bytes h(tmpl.begin(), tmpl.end());
    h[0] = static_cast<unsigned char>(nCount);
    h[1] = static_cast<unsigned char>(nMax);
    h[2] = h[15] = 0xDF;
    for (auto& b : h)
        b ^= k;
    return h;
}

TEST_F(CliTest, TrailersTheProgramNeverWritesAreShownAsTheyAreAndRefused) {
    struct CCase {
        const char* pszName;
        Bytes content;
        int nCount, nMax;
        const char* pszEncrypt; // the refusal text, or null when encrypting works
        const char* pszDecrypt;
    };
    Bytes oneLayer = RandomBytes(100, 21);
    {
        const std::string path = Make("one", oneLayer);
        ASSERT_EQ(Op("encrypt", path, "pw").nExit, 0);
        // oneLayer becomes the encrypted file: 100 + 49 bytes, with the header block in the last
        // 16.
        oneLayer = ReadAll(path);
    }
    // The same layer with a stored maximum of 0.
    Bytes maxZero = oneLayer;
    // size-15 is header byte 1 and size-14 is byte 2, the marker 0xDF ^ k. XORing that with 0xDF
    // leaves k, which is the stored form of a maximum of 0 under the same mask.
    maxZero[maxZero.size() - 15] = maxZero[maxZero.size() - 14] ^ 0xDF; // byte 1 = 0 ^ k
    auto append = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A count of 0 is refused. So is a count of 5 stored after only 44 body bytes, since 60 bytes
    // cannot hold five layers. Both are refused for either command. A maximum of 0 is shown but
    // not refused.
    const std::vector<CCase> cases = {
        {"a count of 0", append(RandomBytes(100, 22), HeaderBlock(0, 1, 7)), 0, 1,
         ZvText::kTrailerDamaged, ZvText::kTrailerDamaged},
        {"more layers than the file holds", append(RandomBytes(44, 23), HeaderBlock(5, 9, 200)), 5,
         9, ZvText::kTrailerDamaged, ZvText::kTrailerDamaged},
        {"a maximum of 0", maxZero, 1, 0, nullptr, nullptr},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string path = Make("doc", c.content);
        // status shows even a damaged trailer's numbers as they are stored, instead of refusing.
        EXPECT_EQ(StatusOf(path), Line(path, LayersText(c.nCount, c.nMax)));
        for (const char* command : {"encrypt", "decrypt"}) {
            const char* pszText = *command == 'e' ? c.pszEncrypt : c.pszDecrypt;
            if (!pszText)
                continue;
            const CCliResult r = Op(command, path, "pw");
            EXPECT_EQ(r.nExit, 1) << command;
            EXPECT_EQ(r.strOut, Line(path, pszText)) << command;
            // A refused command leaves the bytes exactly as they were.
            EXPECT_EQ(ReadAll(path), c.content) << command;
        }
    }
    // Removing the last layer writes no header, so its stored maximum of 0
    // is no reason to refuse.
    std::string path = Make("doc", maxZero);
    EXPECT_EQ(Op("decrypt", path, "pw").strOut, Line(path, ZvText::kDecrypted));
    // The same size and seed give the same bytes again, so the original does not need to be kept.
    EXPECT_EQ(ReadAll(path), RandomBytes(100, 21));
    // Encrypting raises the maximum itself; so does decrypting when the
    // stored one is below the count that remains.
    path = Make("doc", maxZero);
    EXPECT_EQ(Op("encrypt", path, "other").nExit, 0);
    EXPECT_EQ(Op("encrypt", path, "third").nExit, 0);
    // Each encryption over the stored 0 raised the maximum to the new count, first 2 and then 3.
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(3, 3)));
    Bytes lowMax = ReadAll(path);
    // Sets the stored maximum to 1 in the same way: the marker ^ 0xDF ^ 1 is 1 ^ k.
    lowMax[lowMax.size() - 15] = lowMax[lowMax.size() - 14] ^ 0xDF ^ 1; // maximum 1
    WriteAll(path, lowMax);
    // Two layers remain after this, more than the stored 1, so decrypting raises the maximum to 2.
    EXPECT_EQ(Op("decrypt", path, "other").strOut, Line(path, ZvText::kDecrypted));
    EXPECT_EQ(StatusOf(path), Line(path, LayersText(2, 2)));
    EXPECT_EQ(Op("decrypt", path, "third").nExit, 0);
    EXPECT_EQ(Op("decrypt", path, "pw").nExit, 0);
    EXPECT_EQ(ReadAll(path), RandomBytes(100, 21));
}

TEST_F(CliTest, ALinkProtectsTheFileItNamesAndStaysALink) {
    const Bytes original = RandomBytes(900, 24);
    const std::string target = Make("target", original);
    const std::string link = m_dir.File("link");
    const std::string hard = m_dir.File("hard");
    // The symlink holds a relative name, which resolves against the link's own folder.
    ASSERT_EQ(::symlink("target", link.c_str()), 0);
    ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);

    // Encrypting through the symlink must change the target it names, not replace the link with a
    // file.
    ASSERT_EQ(Op("encrypt", link, "pw").nExit, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Every name of the file sees the layer.
    for (const std::string& name : {link, target, hard})
        EXPECT_EQ(StatusOf(name), Line(name, LayersText(1, 1)));
    // Decrypting through the hard link finds the layer that was added through the symlink, because
    // both name the same file.
    EXPECT_EQ(Op("decrypt", hard, "pw").strOut, Line(hard, ZvText::kDecrypted));
    EXPECT_EQ(ReadAll(target), original);
    EXPECT_TRUE(OnlyFiles({"hard", "link", "target"}));
}

// --- several files ---------------------------------------------------------

TEST_F(CliTest, ARefusedFileExitsOneAndTheOthersAreDone) {
    const std::string first = Make("first", RandomBytes(100, 1));
    const std::string used = Make("used", RandomBytes(100, 2));
    const std::string last = Make("last", RandomBytes(100, 3));
    ASSERT_EQ(Op("encrypt", used, "pw").nExit, 0);
    const Bytes usedBefore = ReadAll(used);

    // One password line serves every file in the run.
    const CCliResult r = Cli({"encrypt", first, used, last}, "pw\n");
    EXPECT_EQ(r.nExit, 1);
    // The refused file is reported in its place among the others, and the run goes on to the last
    // file.
    EXPECT_EQ(r.strOut, Line(first, ZvText::kEncrypted) + Line(used, ZvText::kPasswordInUse) +
                            Line(last, ZvText::kEncrypted));
    EXPECT_EQ(ReadAll(used), usedBefore);
    EXPECT_EQ(StatusOf(first), Line(first, LayersText(1, 1)));
    EXPECT_EQ(StatusOf(last), Line(last, LayersText(1, 1)));
}

// Many files and one password: the keystream they share is made once, and
// each file comes out as it would alone, in both modes; the longest file in
// the middle, so the shorter after it take their keystream from what was kept.
TEST_F(CliTest, ABatchGivesEachFileWhatItGetsAlone) {
    // 3,000,000 bytes lies past the 2,000,000-byte partial limit, and 1,048,577 and 40 are both
    // shorter than it.
    const size_t sizes[] = {100, 3000000, 1048577, 40};
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--full"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(mode.empty() ? "partial" : "full");
        std::vector<std::string> batch{"encrypt"};
        batch.insert(batch.end(), mode.begin(), mode.end());
        const size_t nFirstFile = batch.size();
        std::vector<Bytes> originals;
        for (size_t i = 0; i < std::size(sizes); ++i) {
            originals.push_back(RandomBytes(sizes[i], static_cast<uint32_t>(i + 7)));
            batch.push_back(Make("b" + std::to_string(i), originals.back()));
            const std::string alone = Make("a" + std::to_string(i), originals.back());
            // Each file is also encrypted on its own with the same password, as the reference for
            // the batch result.
            ASSERT_EQ(Op("encrypt", alone, "shared", mode).nExit, 0);
        }
        const CCliResult r = Cli(batch, "shared\n");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const Bytes fromBatch = ReadAll(batch[nFirstFile + i]);
            const Bytes alone = ReadAll(m_dir.File("a" + std::to_string(i)));
            ASSERT_EQ(fromBatch.size(), sizes[i] + 49);
            // Only the body is compared, not the 49 bytes the layer appends.
            EXPECT_TRUE(std::equal(fromBatch.begin(),
                                   fromBatch.begin() + static_cast<long>(sizes[i]), alone.begin()))
                << "file " << i;
        }
        // The same argument list with the command swapped decrypts every file and must give the
        // originals back.
        batch[0] = "decrypt";
        ASSERT_EQ(Cli(batch, "shared\n").nExit, 0);
        for (size_t i = 0; i < std::size(sizes); ++i)
            EXPECT_TRUE(ReadAll(batch[nFirstFile + i]) == originals[i]) << "file " << i;
    }
}

TEST_F(CliTest, AFileErrorExitsTwoEvenWithARefusalAndTheOthersAreDone) {
    const Bytes original = RandomBytes(100, 1);
    const std::string good = Make("good", original);
    const std::string plain = Make("plain", RandomBytes(100, 2));
    const std::string missing = m_dir.File("missing");
    ASSERT_EQ(Op("encrypt", good, "pw").nExit, 0);

    // missing sits between a file that decrypts and a plain file that is refused.
    const CCliResult r = Cli({"decrypt", good, missing, plain}, "pw\n");
    // The file error outranks the refusal, so the exit code is 2, not 1.
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.strOut, Line(good, ZvText::kDecrypted) + Line(plain, ZvText::kNoMatch));
    // The file error goes to standard error, while the other files' lines stay on standard output.
    EXPECT_EQ(r.strErr, Line(missing, FileError(CFileException::fileNotFound, missing)));
    EXPECT_EQ(ReadAll(good), original);
}

TEST_F(CliTest, FolderAndFifoAreRefusedWithoutBlocking) {
    const std::string folder = m_dir.File("folder");
    const std::string fifo = m_dir.File("fifo");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string plain = Make("plain", RandomBytes(100, 2));
    for (const char* command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(command);
        // Nobody ever opens the FIFO's other end: an open of it would block for good.
        const CCliResult r = Cli({command, "--full", fifo, folder, plain}, "pw\n");
        EXPECT_EQ(r.nExit, 2);
        // Both are refused as access denied, in argument order. The plain file is still done.
        EXPECT_EQ(r.strErr, Line(fifo, FileError(CFileException::accessDenied, fifo)) +
                                Line(folder, FileError(CFileException::accessDenied, folder)));
        EXPECT_EQ(r.strOut, Line(plain, std::string(command) == "encrypt" ? ZvText::kEncrypted
                                                                          : ZvText::kDecrypted));
    }
    // After one encrypt and one decrypt the plain file holds its original bytes again.
    EXPECT_EQ(ReadAll(plain), RandomBytes(100, 2));
}

// --- the command line itself ---------------------------------------------

// Runs the CLI from inside a folder, so a file name can start with "--".
class CCurrentFolder {
public:
    // If getcwd fails, m_strOld stays empty and the destructor does not change back.
    explicit CCurrentFolder(const std::string& path) {
        char sz[4096];
        if (::getcwd(sz, sizeof sz))
            m_strOld = sz;
        // The working directory belongs to the whole process. The CLI child inherits it, and every
        // later test would too if the destructor did not restore it.
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
    ~CCurrentFolder() {
        if (!m_strOld.empty()) {
            EXPECT_EQ(::chdir(m_strOld.c_str()), 0);
        }
    }

private:
    std::string m_strOld;
};

TEST_F(CliTest, UsageErrorsExitTwoAndTouchNothing) {
    const std::string path = Make("doc", RandomBytes(100, 9));
    CString strRange;
    // The range message is built from the program's own format with 1 and 255, so the test follows
    // its wording.
    strRange.Format(ZvText::kMinMaxIntFmt, 1, 255);
    const std::string range = "--max: " + strRange.Str();
    const std::string notInteger = std::string("--max: ") + ZvText::kNotInteger;
    // The cases cover a missing or unknown command, no file, unknown options, an option before the
    // command, options that status does not take, a --max outside 1 to 255 even with leading zeros
    // or beyond any integer width, a --max that is not a plain integer, and a --max with no value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "缺少命令"},
        {{path}, "未知的命令"},
        {{"frobnicate", path}, "未知的命令"},
        {{"encrypt"}, "缺少文件"},
        {{"status"}, "缺少文件"},
        {{"decrypt", "--full"}, "缺少文件"},
        {{"encrypt", "--password", "pw", path}, "未知的选项：--password"},
        {{"encrypt", "-p", "pw", path}, "未知的选项：-p"},
        {{"--full", "encrypt", path}, "缺少命令"},
        {{"-r", "encrypt", path}, "缺少命令"},
        {{"encrypt", "-R", path}, "未知的选项：-R"},
        {{"status", "--full", path}, "status 不接受选项 --full"},
        {{"status", "--max", "3", path}, "status 不接受选项 --max"},
        {{"encrypt", "--max", "0", path}, range},
        {{"encrypt", "--max", "000", path}, range},
        {{"encrypt", "--max", "00256", path}, range},
        {{"encrypt", "--max", "256", path}, range},
        {{"encrypt", "--max", "99999999999999999999", path}, range},
        {{"encrypt", "--max", "-3", path}, notInteger},
        {{"encrypt", "--max=-3", path}, notInteger},
        {{"encrypt", "--max", "abc", path}, notInteger},
        {{"encrypt", "--max", "7x", path}, notInteger},
        {{"decrypt", "--max=", path}, notInteger},
        {{"decrypt", path, "--max"}, "选项 --max 缺少数值"},
    };
    for (const auto& [args, why] : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        // A password is on standard input, so a case that wrongly got past parsing would act on
        // the file, and the checks after the loop would see it.
        const CCliResult r = Cli(args, "pw\n");
        EXPECT_EQ(r.nExit, 2);
        EXPECT_EQ(r.strOut, "");
        EXPECT_TRUE(Contains(r.strErr, "zandrovelkis-cli: ")) << r.strErr;
        EXPECT_TRUE(Contains(r.strErr, why)) << r.strErr;
        // Every usage error points to --help.
        EXPECT_TRUE(Contains(r.strErr, "--help")) << r.strErr;
    }
    EXPECT_EQ(ReadAll(path), RandomBytes(100, 9));
    EXPECT_TRUE(OnlyFiles({"doc"}));
}

TEST_F(CliTest, OptionsMayFollowTheFilesAndDoubleDashEndsThem) {
    const Bytes original = RandomBytes(300, 4);
    // A file named --full, which can be reached only after --.
    const std::string path = Make("--full", original);
    // From here on the CLI runs in m_dir, so the relative name --full names that file.
    CCurrentFolder here(m_dir.Path());
    // "--full" here is the file, and the layer partial.
    CCliResult r = Cli({"encrypt", "--", "--full"}, "pw\n");
    EXPECT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strOut, Line("--full", ZvText::kEncrypted));
    // Here the --full before -- is the option, and a full-mode decrypt finds no match on the
    // partial layer.
    r = Cli({"decrypt", "--full", "--", "--full"}, "pw\n");
    EXPECT_EQ(r.strOut, Line("--full", ZvText::kNoMatch));
    r = Cli({"decrypt", "--", "--full"}, "pw\n");
    EXPECT_EQ(r.strOut, Line("--full", ZvText::kDecrypted));
    EXPECT_EQ(ReadAll(path), original);

    const std::string doc = Make("doc", original);
    // Options after the file still apply: this layer is full with a maximum of 4, as the full
    // decrypt below confirms.
    ASSERT_EQ(Cli({"encrypt", doc, "--full", "--max", "4"}, "pw\n").nExit, 0);
    EXPECT_EQ(StatusOf(doc), Line(doc, LayersText(1, 4)));
    EXPECT_EQ(Op("decrypt", doc, "pw", {"--full"}).nExit, 0);
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const std::string path = Make("doc", RandomBytes(100, 9));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"encrypt", "--help", path}}) {
        const CCliResult r = Cli(args, "pw\n");
        EXPECT_EQ(r.nExit, 0);
        EXPECT_EQ(r.strErr, "");
        for (const char* word :
             {"status", "encrypt", "decrypt", "-r", "--recursive", "--full", "--max", "--"})
            EXPECT_TRUE(Contains(r.strOut, word)) << word;
    }
    // --version prints exactly one line to standard output.
    const CCliResult r = Cli({"--version"});
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.strOut, std::string("zandrovelkis-cli ") + ZV_VERSION + "\n");
    EXPECT_EQ(ReadAll(path), RandomBytes(100, 9));
}

// --- the password ---------------------------------------------------------

TEST_F(CliTest, PasswordIsTheFirstLineOfInputWithoutItsLineEnd) {
    struct CCase {
        const char* pszName;
        std::string strEncryptInput;
        std::string strDecryptInput;
    };
    // Each case encrypts with one input and decrypts with another; success shows that both inputs
    // gave the same password.
    const std::vector<CCase> cases = {
        {"LF and CRLF", "abc\r\n", "abc\n"},
        {"no line end at all", "abc", "abc\r\n"},
        {"only the first line counts", "abc\nsomething else\n", "abc\n\n"},
        {"blanks belong to the password", " a b \n", " a b \r\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const Bytes original = RandomBytes(200, 3);
        const std::string path = Make("doc", original);
        CCliResult r = Cli({"encrypt", path}, c.strEncryptInput);
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        r = Cli({"decrypt", path}, c.strDecryptInput);
        EXPECT_EQ(r.strOut, Line(path, ZvText::kDecrypted));
        EXPECT_EQ(ReadAll(path), original);
    }
    // The line end is not part of the password, but every other byte is.
    const std::string path = Make("doc", RandomBytes(200, 3));
    ASSERT_EQ(Cli({"encrypt", path}, "abc\n").nExit, 0);
    // A trailing blank belongs to the password. In "\r\r\n" only the final \r\n is a line end, so
    // one \r stays in the password.
    EXPECT_EQ(Cli({"decrypt", path}, "abc \n").strOut, Line(path, ZvText::kNoMatch));
    EXPECT_EQ(Cli({"decrypt", path}, "abc\r\r\n").strOut, Line(path, ZvText::kNoMatch));
}

TEST_F(CliTest, UnusablePasswordsAreRefusedBeforeAnyFile) {
    // 255 bytes is the limit: 255 ASCII bytes pass and 256 do not.
    std::string ascii255(255, 'x');
    std::string chinese127;
    for (int i = 0; i < 127; ++i)
        chinese127 += "密"; // two GBK bytes each: 254 in all, 381 UTF-8 bytes
    CString strTooLong;
    strTooLong.Format(ZvText::kMaxCharsFmt, 255);
    struct CCase {
        std::string strInput;
        std::string strWhy; // empty: accepted
    };
    // The limit counts GBK bytes, not UTF-8 bytes or characters: 127 of these characters pass at
    // 254 bytes, while 128 fail at 256.
    const std::vector<CCase> cases = {
        {"", ZvText::kPasswordEmpty},
        {"\n", ZvText::kPasswordEmpty},
        {"\r\n", ZvText::kPasswordEmpty},
        {"pw\xF0\x9F\x98\x80\n", ZvText::kPasswordNotGbk}, // an emoji
        {"ab\xE0\xB8\x81\n", ZvText::kPasswordNotGbk},     // a Thai letter
        {"\xFF\xFE\n", ZvText::kPasswordNotGbk},           // not UTF-8 at all
        {ascii255 + "x\n", strTooLong.Str()},
        {chinese127 + "密\n", strTooLong.Str()},
        {std::string(5000, 'y') + "\n", strTooLong.Str()},
        {ascii255 + "\n", ""},
        {chinese127 + "\n", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.strInput.substr(0, 20));
        CTempFolder dir;
        const Bytes original = RandomBytes(100, 8);
        const std::string path = dir.File("doc");
        WriteAll(path, original);
        // A refused password ends the run with exit 1 before any file is touched, so the file and
        // the folder stay as they were.
        const CCliResult r = Cli({"encrypt", path}, c.strInput);
        if (c.strWhy.empty()) {
            EXPECT_EQ(r.nExit, 0) << r.strErr;
            // An accepted password must also decrypt, bringing back the original bytes.
            EXPECT_EQ(Cli({"decrypt", path}, c.strInput).nExit, 0);
        } else {
            EXPECT_EQ(r.nExit, 1);
            EXPECT_EQ(r.strOut, "");
            EXPECT_EQ(r.strErr, "zandrovelkis-cli: " + c.strWhy + "\n");
        }
        EXPECT_EQ(ReadAll(path), original);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"doc"});
    }
}

TEST_F(CliTest, AChinesePasswordIsHashedAsGbk) {
    // Protected by the engine with 密码's GBK bytes, as on a Chinese Windows
    // system: the CLI given the same word in UTF-8 must open it.
    const Bytes original = RandomBytes(4000, 12);
    const std::string path = Make("doc", original);
    CLayerEngine engine;
    CLayerRequest req;
    req.strFile = CString(path);
    req.strPassword = CString("\xC3\xDC\xC2\xEB");
    // nMode 1 gives a full layer, as the two decrypts below show.
    req.nMode = 1;
    ASSERT_EQ(engine.AddLayer(req).eResult, ELayerResult::Done);

    // Without --full the mode differs and nothing matches, even with the right password.
    EXPECT_EQ(Op("decrypt", path, "密码").strOut, Line(path, ZvText::kNoMatch));
    // The same password in the same full mode is refused as in use, so the UTF-8 input was taken
    // as the same password as the GBK bytes.
    EXPECT_EQ(Op("encrypt", path, "密码", {"--full"}).strOut, Line(path, ZvText::kPasswordInUse));
    const CCliResult r = Op("decrypt", path, "密码", {"--full"});
    EXPECT_EQ(r.strOut, Line(path, ZvText::kDecrypted));
    EXPECT_EQ(ReadAll(path), original);

    ASSERT_EQ(Op("encrypt", path, "中文密码测试").nExit, 0);
    // A password that is a prefix of the right one does not match.
    EXPECT_EQ(Op("decrypt", path, "中文密码测").strOut, Line(path, ZvText::kNoMatch));
    EXPECT_EQ(Op("decrypt", path, "中文密码测试").strOut, Line(path, ZvText::kDecrypted));
    EXPECT_EQ(ReadAll(path), original);
}

// Searches every regular file under folder, recursively, for needle in its name or its content;
// rWhere gets the last hit. Links are not followed, because lstat reports them as links.
bool FolderHolds(const std::string& folder, const std::string& needle, std::string& rWhere) {
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    bool bFound = false;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The recursive call comes first, so every subfolder is searched even after a hit.
            bFound = FolderHolds(path, needle, rWhere) || bFound;
        } else if (S_ISREG(st.st_mode)) {
            const Bytes b = ReadAll(path);
            if (Contains(name, needle) ||
                std::search(b.begin(), b.end(), needle.begin(), needle.end()) != b.end()) {
                rWhere = path;
                bFound = true;
            }
        }
    }
    ::closedir(d);
    return bFound;
}

TEST_F(CliTest, ThePasswordAppearsInNoOutputAndNoFile) {
    const std::string password = "Zq7-unusual-secret";
    const std::string path = Make("doc", RandomBytes(3000, 13));
    const std::string other = Make("other", RandomBytes(3000, 14));
    const std::string folder = m_dir.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    CTempFolder tmp; // where a working copy would go if the file's own folder could not hold it

    std::string all;
    auto run = [&](const std::vector<std::string>& args) {
        // TMPDIR points the CLI's temporary files at tmp, so that folder can be searched as well.
        const CCliResult r = CCliProcess::Run(args, password + "\n", {"TMPDIR=" + tmp.Path()});
        all += r.strOut + r.strErr;
        return r.nExit;
    };
    // The runs cover success, a file error, a refusal, a missing file, status and a usage error,
    // so every output path is checked for the password.
    EXPECT_EQ(run({"encrypt", path, other}), 0);
    EXPECT_EQ(run({"encrypt", "--full", path, folder}), 2);
    EXPECT_EQ(run({"decrypt", "--full", path}), 1);
    EXPECT_EQ(run({"decrypt", path, m_dir.File("missing")}), 2);
    EXPECT_EQ(run({"status", path, other}), 0);
    EXPECT_EQ(run({"encrypt", "--max", "x", path}), 2);
    EXPECT_FALSE(Contains(all, password)) << all;
    std::string where;
    EXPECT_FALSE(FolderHolds(m_dir.Path(), password, where)) << where;
    EXPECT_FALSE(FolderHolds(tmp.Path(), password, where)) << where;
}

TEST_F(CliTest, AtATerminalThePasswordIsAskedWithoutEcho) {
    const Bytes original = RandomBytes(500, 15);
    const std::string path = Make("doc", original);
    const std::string password = "typed-secret-42";

    // Encrypting asks twice.
    CCliResult r = CCliProcess::RunOnTerminal({"encrypt", path}, {"密码: ", "再次输入密码: "},
                                              {password + "\n", password + "\n"});
    // A hang would mean that a prompt never came or an answer was never read.
    ASSERT_FALSE(r.bHung) << r.strOut;
    EXPECT_EQ(r.nExit, 0) << r.strOut;
    EXPECT_TRUE(Contains(r.strOut, ZvText::kEncrypted)) << r.strOut;
    // The typed password must not show on the terminal, which means echo was off while it was
    // typed.
    EXPECT_FALSE(Contains(r.strOut, password)) << r.strOut;
    EXPECT_EQ(ReadAll(path).size(), original.size() + 49);

    // Two entries that differ are refused, the file untouched.
    const Bytes before = ReadAll(path);
    r = CCliProcess::RunOnTerminal({"encrypt", path}, {"密码: ", "再次输入密码: "},
                                   {"first-one\n", "second-one\n"});
    ASSERT_FALSE(r.bHung) << r.strOut;
    EXPECT_EQ(r.nExit, 1);
    // The mismatch message appears on the terminal, and neither typed entry is echoed.
    EXPECT_TRUE(Contains(r.strOut, "两次输入的密码不一致。")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, "first-one")) << r.strOut;
    EXPECT_EQ(ReadAll(path), before);

    // Decrypting asks once.
    r = CCliProcess::RunOnTerminal({"decrypt", path}, {"密码: "}, {password + "\n"});
    ASSERT_FALSE(r.bHung) << r.strOut;
    EXPECT_EQ(r.nExit, 0) << r.strOut;
    // Decrypting asks only once, so the second prompt never appears.
    EXPECT_FALSE(Contains(r.strOut, "再次输入密码")) << r.strOut;
    EXPECT_FALSE(Contains(r.strOut, password)) << r.strOut;
    EXPECT_EQ(ReadAll(path), original);
    // The CLI turned echo back on before it exited.
    EXPECT_TRUE(r.bEchoAtEnd);

    // Interrupted at the prompt: the terminal echoes again afterwards.
    r = CCliProcess::RunOnTerminal({"encrypt", path}, {"密码: "}, {"half-typ\x03"});
    ASSERT_FALSE(r.bHung) << r.strOut;
    // \x03 is the terminal's default interrupt character, so the terminal sends SIGINT to the CLI
    // while it waits for the rest of the line.
    EXPECT_EQ(r.nSignal, SIGINT);
    // Even when ended by the interrupt, the CLI left the terminal echoing.
    EXPECT_TRUE(r.bEchoAtEnd);
    EXPECT_EQ(ReadAll(path), original);
}

} // namespace

namespace {

// A script reading the results must not take lost lines for success.
TEST_F(CliTest, OutputThatCannotBeWrittenExitsTwo) {
    const std::string path = Make("plain.txt", RandomBytes(100, 40));
    // /dev/full fails every write with ENOSPC, so the status line cannot be written, and standard
    // error is discarded.
    const std::string cmd =
        std::string("'") + CCliProcess::Path() + "' status '" + path + "' >/dev/full 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    // The lost line must give exit 2, not the 0 that status returns when it succeeds.
    EXPECT_EQ(WEXITSTATUS(rc), 2);
}

} // namespace
