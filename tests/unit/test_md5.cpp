#include "Md5.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

std::string Hex(CMd5& md5, const Bytes& data) {
    return md5.HexDigest(data.data(), data.size()).Str();
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char* digest;
    } const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    CMd5 md5;
    for (const auto& c : cases)
        EXPECT_EQ(md5.HexDigest(CString(c.input)).Str(), c.digest) << '"' << c.input << '"';
}

// Lengths where the padding changes shape: one block up to 55, two from 56, three from 120.
TEST(Md5, PaddingBoundariesMatchCoreutils) {
    CMd5 md5;
    for (size_t n : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 1000}) {
        const Bytes data = RandomBytes(n, static_cast<uint32_t>(n) + 7);
        EXPECT_EQ(Hex(md5, data), SystemMd5(data)) << "length " << n;
    }
}

TEST(Md5, HighBytesAreHashedAsUnsigned) {
    Bytes data;
    for (int b = 0x80; b <= 0xFF; ++b)
        data.push_back(static_cast<unsigned char>(b));
    CMd5 md5;
    EXPECT_EQ(Hex(md5, data), SystemMd5(data));
    // A GBK password ("密码"), the case that matters most.
    const CString gbk("\xC3\xDC\xC2\xEB");
    EXPECT_EQ(md5.HexDigest(gbk).Str(), SystemMd5(Bytes{0xC3, 0xDC, 0xC2, 0xEB}));
}

TEST(Md5, EmbeddedZeroBytesCount) {
    CMd5 md5;
    const Bytes data{'a', 0, 'b', 0, 0};
    EXPECT_EQ(md5.HexDigest(CString(reinterpret_cast<const char*>(data.data()), 5)).Str(),
              SystemMd5(data));
}

TEST(Md5, OneObjectServesManyCallsIndependently) {
    CMd5 md5;
    const std::string first = md5.HexDigest(CString("first input")).Str();
    const std::string second =
        md5.HexDigest(CString("another, longer input for the same object")).Str();
    EXPECT_NE(first, second);
    EXPECT_EQ(md5.HexDigest(CString("first input")).Str(), first);
    CMd5 fresh;
    EXPECT_EQ(fresh.HexDigest(CString("another, longer input for the same object")).Str(), second);
}

TEST(Md5, RandomInputsMatchCoreutils) {
    std::mt19937 gen(20261215);
    std::uniform_int_distribution<size_t> len(0, 300);
    CMd5 md5;
    for (int i = 0; i < 300; ++i) {
        const Bytes data = RandomBytes(len(gen), gen());
        const std::string ours = Hex(md5, data);
        ASSERT_EQ(ours, SystemMd5(data)) << "input " << i << " of length " << data.size();
        ASSERT_EQ(ours.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

// The keystream's path against HexDigest. Every prefix length from 0 to 300
// covers each shape the chain takes: a message (prefix + 32) of one block up to
// 55 bytes, two from 56 (prefixes of 24 to 63), and prefixes of 64 and 128
// bytes or more whose whole blocks are compressed once (messages of 119, 120,
// 183, 184 ... bytes). Each chain runs a few digests on, so the characters
// rewritten over the last digest are what the next one hashes.
TEST(Md5Chain, EqualsHexDigestForEveryPrefixLength) {
    std::mt19937 gen(20261216);
    CMd5 md5;
    for (size_t nPrefix = 0; nPrefix <= 300; ++nPrefix) {
        for (int round = 0; round < 3; ++round) {
            const Bytes prefix = RandomBytes(nPrefix, gen());
            const Bytes start = RandomBytes(32, gen()); // any bytes, not only hex
            CMd5::CChain chain;
            md5.StartChain(chain, prefix.data(), prefix.size());
            std::memcpy(chain.Chars(), start.data(), 32);
            Bytes input = prefix;
            input.insert(input.end(), start.begin(), start.end());
            for (int step = 0; step < 4; ++step) {
                const std::string expected = Hex(md5, input);
                md5.NextChainDigest(chain);
                const std::string got(chain.Chars(), 32);
                ASSERT_EQ(got, expected) << "prefix " << nPrefix << ", step " << step;
                std::copy(got.begin(), got.end(), input.end() - 32);
            }
        }
    }
}

// A chain's state is its own: two chains on one object interleave, and a chain
// started again forgets a longer prefix it held before.
TEST(Md5Chain, ChainsAreIndependentAndRestartClean) {
    CMd5 md5;
    struct Case {
        size_t nFirst;
        size_t nSecond;
    } const cases[] = {{100, 5}, {200, 30}, {30, 5}, {5, 200}, {64, 0}};
    for (const auto& c : cases) {
        const Bytes first = RandomBytes(c.nFirst, 11), second = RandomBytes(c.nSecond, 12);
        CMd5::CChain reused, other;
        md5.StartChain(reused, first.data(), first.size());
        md5.StartChain(other, first.data(), first.size());
        md5.NextChainDigest(reused);
        md5.StartChain(reused, second.data(), second.size());
        md5.NextChainDigest(reused);
        md5.NextChainDigest(other);

        Bytes input = second;
        input.resize(second.size() + 32, 0);
        EXPECT_EQ(std::string(reused.Chars(), 32), Hex(md5, input))
            << c.nFirst << " then " << c.nSecond;
        input = first;
        input.resize(first.size() + 32, 0);
        EXPECT_EQ(std::string(other.Chars(), 32), Hex(md5, input)) << c.nFirst;
    }
}

} // namespace
