#include "CFile.h"
#include "Encoding.h"
#include "Keystream.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string Md5Of(const std::string& s) {
    return SystemMd5(Bytes(s.begin(), s.end()));
}

// The chain computed with coreutils, as an independent reference.
std::string ReferenceKeystream(const std::string& password, size_t n) {
    std::string v = Md5Of(password + Md5Of(password));
    std::string out;
    while (out.size() < n) {
        v = Md5Of(password + v);
        out += v;
    }
    return out.substr(0, n);
}

// Transforms the file at path into a new file that then takes its place, as
// an operation's working copy does; returns what it holds: the body alone.
Bytes Transformed(const std::string& path, const std::string& password, ULONGLONG trailer, int mode,
                  CKeystreamCache* pCache = nullptr) {
    CMd5 md5;
    CKeystream ks(md5, CString(password));
    const std::string out = path + ".out";
    {
        CFile src(path.c_str(), CFile::modeRead);
        CFile dst(out.c_str(), CFile::modeReadWrite | CFile::modeCreate);
        EXPECT_EQ(ks.TransformBody(src, dst, trailer, ks.ComputeVerifier(), mode, pCache),
                  src.GetLength());
    }
    EXPECT_EQ(::rename(out.c_str(), path.c_str()), 0);
    return ReadAll(path);
}

TEST(Verifier, IsTheDigestOfPasswordAndItsDigest) {
    CMd5 md5;
    for (const std::string& p : {std::string("a"), std::string("secret"), std::string(255, 'z')}) {
        CKeystream ks(md5, CString(p));
        EXPECT_EQ(ks.ComputeVerifier().Str(), Md5Of(p + Md5Of(p))) << p;
    }
}

TEST(Verifier, ChinesePasswordHashesItsGbkBytes) {
    CString gbk;
    ASSERT_TRUE(AfxUtf8ToAnsi("密码", gbk));
    CMd5 md5;
    CKeystream ks(md5, gbk);
    const std::string bytes = gbk.Str();
    EXPECT_EQ(ks.ComputeVerifier().Str(), Md5Of(bytes + Md5Of(bytes)));
}

// The byte XORed is the hex character's code; L = 32 uses only K(1), 33 starts K(2).
TEST(Keystream, MatchesReferenceChainOnZeroBody) {
    CTempFolder dir;
    for (size_t n : {1, 31, 32, 33, 64, 100}) {
        WriteAll(dir.File("z"), Bytes(n, 0));
        const Bytes out = Transformed(dir.File("z"), "pw", 0, 1);
        const std::string ref = ReferenceKeystream("pw", n);
        EXPECT_EQ(std::string(out.begin(), out.end()), ref) << "length " << n;
    }
}

TEST(Keystream, TransformTwiceGivesBackTheStartAndLeavesTheTrailerOut) {
    CTempFolder dir;
    const Bytes start = RandomBytes(5000, 1);
    WriteAll(dir.File("f"), start);
    const Bytes once = Transformed(dir.File("f"), "pw", 49, 1);
    ASSERT_EQ(once.size(), start.size() - 49);
    for (size_t i = 0; i < once.size(); ++i) {
        ASSERT_NE(once[i], start[i]) << i;
        ASSERT_EQ(once[i] & 0x80, start[i] & 0x80) << "top bit changed at " << i;
    }
    EXPECT_EQ(Transformed(dir.File("f"), "pw", 0, 1), Bytes(start.begin(), start.end() - 49));
}

TEST(Keystream, EmptyBodyIsLeftAlone) {
    CTempFolder dir;
    WriteAll(dir.File("f"), RandomBytes(49, 2));
    EXPECT_TRUE(Transformed(dir.File("f"), "pw", 49, 0).empty());
    WriteAll(dir.File("f"), RandomBytes(48, 2));
    CMd5 md5;
    CKeystream ks(md5, CString("pw"));
    CFile src(dir.File("f").c_str(), CFile::modeRead);
    CFile dst(dir.File("g").c_str(), CFile::modeReadWrite | CFile::modeCreate);
    EXPECT_THROW(ks.TransformBody(src, dst, 49, ks.ComputeVerifier(), 1), CFileException)
        << "a trailer longer than the file";
}

TEST(Keystream, PartialModeStopsAtTwoMillionBytes) {
    CTempFolder dir;
    struct Case {
        size_t body;
        size_t changed;
    } const cases[] = {{1999999, 1999999}, {2000000, 2000000}, {2000001, 2000000}};
    for (const auto& c : cases) {
        const Bytes start(c.body, 0x41);
        WriteAll(dir.File("f"), start);
        const Bytes out = Transformed(dir.File("f"), "pw", 0, 0);
        size_t firstSame = 0;
        while (firstSame < out.size() && out[firstSame] != start[firstSame])
            ++firstSame;
        EXPECT_EQ(firstSame, c.changed) << "body " << c.body;
        EXPECT_TRUE(std::equal(out.begin() + c.changed, out.end(), start.begin() + c.changed));
    }
}

// The file is streamed in chunks; the keystream must run on across them.
TEST(Keystream, StreamingAcrossChunksEqualsOnePass) {
    CTempFolder dir;
    const size_t n = CKeystream::CHUNK * 2 + 45;
    const Bytes start = RandomBytes(n, 3);
    WriteAll(dir.File("f"), start);
    const Bytes streamed = Transformed(dir.File("f"), "chunks", 0, 1);

    Bytes whole = start;
    CMd5 md5;
    CKeystream ks(md5, CString("chunks"));
    CString chain = ks.ComputeVerifier();
    ks.Apply(whole.data(), 17, 0, chain); // an odd split inside a block
    ks.Apply(whole.data() + 17, n - 17, 17, chain);
    EXPECT_EQ(streamed, whole);
}

// Apply fed in random pieces (splits inside blocks, any alignment of the
// data), then blocks picked at random checked the plain way: each must be
// HexDigest of the password and the block before it (V before the first).
// Password lengths cover one- and two-block digests and long passwords whose
// leading blocks are compressed once.
TEST(Keystream, RandomBlocksEqualThePlainDigestOfTheBlockBefore) {
    std::mt19937 gen(20261217);
    const size_t n = 200000 + 45;
    for (size_t nPassword : {1, 8, 23, 24, 31, 32, 40, 63, 64, 65, 87, 88, 100, 128, 200, 255}) {
        const Bytes pw = RandomBytes(nPassword, gen());
        const CString strPassword(reinterpret_cast<const char*>(pw.data()),
                                  static_cast<int>(pw.size()));
        CMd5 md5;
        CKeystream ks(md5, strPassword);
        const std::string v = ks.ComputeVerifier().Str();

        const Bytes body = RandomBytes(n, gen());
        Bytes storage(n + 8);
        BYTE* out = storage.data() + 3; // data not aligned to a word
        std::copy(body.begin(), body.end(), out);
        CString chain(v);
        std::uniform_int_distribution<size_t> piece(1, 5000);
        for (size_t off = 0; off < n;) {
            const size_t k = std::min(piece(gen), n - off);
            ks.Apply(out + off, k, off, chain);
            off += k;
        }
        std::string key(n, '\0');
        for (size_t i = 0; i < n; ++i)
            key[i] = static_cast<char>(out[i] ^ body[i]);

        const auto plainBlock = [&](size_t b) {
            const std::string before = b == 0 ? v : key.substr(32 * (b - 1), 32);
            return md5.HexDigest(strPassword + CString(before)).Str();
        };
        std::uniform_int_distribution<size_t> offset(0, n - 1);
        for (int pick = 0; pick < 300; ++pick) {
            const size_t b = pick == 0 ? 0 : offset(gen) / 32;
            ASSERT_EQ(key.substr(32 * b, 32),
                      plainBlock(b).substr(0, std::min<size_t>(32, n - 32 * b)))
                << "password of " << nPassword << " bytes, block " << b;
        }
        // The chain hands back the whole last block, also the part past the data.
        EXPECT_EQ(chain.Str(), plainBlock((n - 1) / 32)) << "password of " << nPassword;
    }
}

TEST(Keystream, TwoLayersCommute) {
    CTempFolder dir;
    const Bytes start = RandomBytes(3000, 4);
    WriteAll(dir.File("f"), start);
    Transformed(dir.File("f"), "first", 0, 1);
    Transformed(dir.File("f"), "second", 0, 0);
    Transformed(dir.File("f"), "first", 0, 1);
    EXPECT_EQ(Transformed(dir.File("f"), "second", 0, 0), start);
}

} // namespace
