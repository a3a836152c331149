#include "Trailer.h"
#include "TrailerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

const std::string kRecord = "0123456789abcdef0123456789abcdef";

TEST(TrailerHeader, TemplateHasMarkersAroundTheMagicWord) {
    BYTE h[16];
    CTrailer::BuildTemplate(h);
    EXPECT_EQ(h[2], 0xDF);
    EXPECT_EQ(h[15], 0xDF);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 3), 12), "ZANDROVELKIS");
    EXPECT_EQ(CTrailer::Length(1), 49u);
    EXPECT_EQ(CTrailer::Length(255), 33u * 255 + 16);
}

// Every mask value is recognised, also those the writer never draws, and the
// count and maximum come out of bytes 0 and 1 whatever they hold.
TEST(TrailerHeader, AnyMaskIsRecognisedAndBothRulesAgree) {
    for (int k = 0; k <= 255; ++k) {
        const int count = (k * 7) % 256, max = (k * 13 + 5) % 256;
        const Bytes t = MakeTrailer({}, count, max, static_cast<unsigned char>(k));
        int n = -1, m = -1;
        ASSERT_TRUE(CTrailer::Recognise(t.data(), n, m)) << "k=" << k;
        EXPECT_EQ(n, count);
        EXPECT_EQ(m, max);
        EXPECT_EQ(CTrailer::MaskByMarker(t.data()), k);
        EXPECT_EQ(CTrailer::MaskByMagic(t.data()), k);
    }
}

// The writer draws its mask from 2 to 251 only: a mask of 0 or 1 would leave
// the trailer readable as it stands, and old readers expect no more than 251.
// The draw is seeded from the clock in milliseconds, so the draws are spread.
TEST(TrailerHeader, MaskIsDrawnFromTwoTo251) {
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        const int k = CTrailer::DrawMask();
        ASSERT_GE(k, 2);
        ASSERT_LE(k, 251);
        seen.insert(k);
        std::this_thread::sleep_for(std::chrono::microseconds(1100));
    }
    EXPECT_GT(seen.size(), 100u) << "the mask hardly varies";
}

TEST(TrailerHeader, AnyChangeInBytesTwoToFifteenBreaksRecognition) {
    const Bytes good = MakeTrailer({}, 3, 9, 0x5C);
    for (int i = 2; i < 16; ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        int n, m;
        EXPECT_FALSE(CTrailer::Recognise(bad.data(), n, m)) << "byte " << i;
    }
    for (int i = 0; i < 2; ++i) {
        Bytes other = good;
        other[i] ^= 0xFF;
        int n, m;
        EXPECT_TRUE(CTrailer::Recognise(other.data(), n, m)) << "byte " << i;
    }
}

// Comparisons are on unsigned bytes: masks with the top bit set must not
// turn the template's bytes negative.
TEST(TrailerHeader, HighMaskBytesCompareUnsigned) {
    for (int k : {0x80, 0xA5, 0xFF}) {
        const Bytes t = MakeTrailer({}, 1, 1, static_cast<unsigned char>(k));
        int n, m;
        EXPECT_TRUE(CTrailer::Recognise(t.data(), n, m)) << k;
    }
}

TEST(TrailerInspect, ShortestProtectedFileIs49Bytes) {
    CTempFolder dir;
    struct Case {
        const char* name;
        Bytes data;
        bool bProtected;
        int nLayers;
    } const cases[] = {
        {"48 bytes ending in a header", Concat(Bytes(32, 'x'), MakeTrailer({}, 1, 1, 0x40)), false,
         0},
        {"49 bytes, one layer", MakeTrailer({{kRecord, 0}}, 1, 4, 0x40), true, 1},
        {"unmasked template at the end", Concat(Bytes(40, 'y'), MakeTrailer({}, 2, 2, 0)), true, 2},
        {"count larger than the file holds", Concat(Bytes(40, 'y'), MakeTrailer({}, 200, 255, 9)),
         true, 200},
        {"plain text", Bytes(100, 'a'), false, 0},
        {"empty", Bytes(), false, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("f");
        WriteAll(path, c.data);
        const CTrailer::CInfo info = CTrailer::Inspect(CString(path));
        EXPECT_EQ(info.bProtected, c.bProtected) << c.name;
        EXPECT_EQ(info.nLayers, c.nLayers) << c.name;
        EXPECT_EQ(info.nLength, c.data.size()) << c.name;
    }
}

TEST(TrailerInspect, UnreadableFileRaises) {
    CTempFolder dir;
    EXPECT_THROW(CTrailer::Inspect(CString(dir.File("absent"))), CFileException);
    EXPECT_THROW(CTrailer::Inspect(CString(dir.Path())), CFileException);
}

} // namespace
