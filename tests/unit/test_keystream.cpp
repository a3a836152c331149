#include "CFile.h"
#include "Encoding.h"
#include "Keystream.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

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

Bytes Transformed(const std::string& path, const std::string& password, ULONGLONG trailer,
                  int mode) {
    CMd5 md5;
    CKeystream ks(md5, CString(password));
    CFile file(path.c_str(), CFile::modeReadWrite);
    ks.TransformBody(file, trailer, ks.ComputeVerifier(), mode);
    file.Close();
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

TEST(Keystream, TransformTwiceGivesBackTheStartAndSparesTheTrailer) {
    CTempFolder dir;
    const Bytes start = RandomBytes(5000, 1);
    WriteAll(dir.File("f"), start);
    const Bytes once = Transformed(dir.File("f"), "pw", 49, 1);
    ASSERT_EQ(once.size(), start.size());
    for (size_t i = 0; i < start.size() - 49; ++i) {
        ASSERT_NE(once[i], start[i]) << i;
        ASSERT_EQ(once[i] & 0x80, start[i] & 0x80) << "top bit changed at " << i;
    }
    EXPECT_TRUE(std::equal(once.end() - 49, once.end(), start.end() - 49));
    EXPECT_EQ(Transformed(dir.File("f"), "pw", 49, 1), start);
}

TEST(Keystream, EmptyBodyIsLeftAlone) {
    CTempFolder dir;
    const Bytes start = RandomBytes(49, 2);
    WriteAll(dir.File("f"), start);
    CMd5 md5;
    CKeystream ks(md5, CString("pw"));
    CFile file(dir.File("f").c_str(), CFile::modeReadWrite);
    EXPECT_EQ(ks.TransformBody(file, 49, ks.ComputeVerifier(), 0), 49u);
    file.Close();
    EXPECT_EQ(ReadAll(dir.File("f")), start);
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
