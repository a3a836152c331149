/*
 * Drives CLayerEngine on real files in a temporary folder, mostly through RunLayer so that every
 * request matches what Inspect saw. Results are checked on the file's bytes and on the trailer as
 * ReadTrailerOf unmasks it. Each layer is a 32-byte record, then one mode byte per layer, and one
 * 16-byte header carrying count and maximum, all XORed with one mask. Outcomes are checked by
 * result, text, caption and icon, and no working copy may remain after any call. Refusals must
 * leave the file byte for byte as it was.
 */
#include "Keystream.h"
#include "LayerHelpers.h"
#include "TrailerFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The record the engine stores for a password, used to compare records read back from a trailer.
std::string VerifierOf(const std::string& password) {
    CMd5 md5;
    return CKeystream(md5, CString(password)).ComputeVerifier().Str();
}

// Each test gets its own folder and engine, so files made with Make vanish with the folder.
class LayerTest : public ::testing::Test {
protected:
    std::string Make(const Bytes& data, const std::string& name = "doc.bin") {
        const std::string path = m_dir.File(name);
        WriteAll(path, data);
        return path;
    }
    // A max of -1 lets RunLayer derive the maximum from the file.
    CLayerOutcome Add(const std::string& path, const std::string& pw, int mode = 0, int max = -1) {
        return RunLayer(m_engine, path, pw, true, mode, max);
    }
    CLayerOutcome Remove(const std::string& path, const std::string& pw, int mode = 0,
                         int max = -1) {
        return RunLayer(m_engine, path, pw, false, mode, max);
    }
    CTempFolder m_dir;
    CLayerEngine m_engine;
};

TEST_F(LayerTest, OneLayerAddsFortyNineBytesAndComesOff) {
    // Sizes 0, 1, 32 and 33 sit around the 32-byte keystream block; size 0 leaves a file that is
    // only a trailer.
    for (size_t size : {0, 1, 32, 33, 4096}) {
        for (int mode : {0, 1}) {
            const Bytes original = RandomBytes(size, static_cast<uint32_t>(size));
            const std::string path = Make(original);
            const CLayerOutcome added = Add(path, "pw", mode);
            ASSERT_EQ(added.eResult, ELayerResult::Done) << added.strText.Str();
            EXPECT_EQ(added.strText.Str(), ZvText::kEncrypted);
            EXPECT_EQ(added.strCaption.Str(), ZvText::kCaptionResult);
            EXPECT_EQ(added.nIcon, static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(added.nLayers, 1);
            const Bytes protectedBytes = ReadAll(path);
            // 49 bytes are one 32-byte record, one mode byte and the 16-byte header.
            ASSERT_EQ(protectedBytes.size(), size + 49);

            const CReadTrailer t = ReadTrailerOf(protectedBytes);
            // The mask is recovered from header byte 2, which is 0xDF before masking.
            EXPECT_GE(t.k, 2);
            EXPECT_LE(t.k, 251);
            EXPECT_EQ(t.nCount, 1);
            EXPECT_EQ(t.layers.at(0).strRecord, VerifierOf("pw"));
            EXPECT_EQ(t.layers.at(0).nMode, mode);
            // A partial layer's mode byte is stored as k itself, a full one as k ^ 1.
            EXPECT_EQ(protectedBytes[size + 32], static_cast<unsigned char>(t.k ^ mode));

            const CLayerOutcome removed = Remove(path, "pw", mode);
            ASSERT_EQ(removed.eResult, ELayerResult::Done) << removed.strText.Str();
            EXPECT_EQ(removed.strText.Str(), ZvText::kDecrypted);
            EXPECT_EQ(removed.nLayers, 0);
            EXPECT_EQ(ReadAll(path), original) << "size " << size << " mode " << mode;
            EXPECT_FALSE(HasWorkingCopy(m_dir));
        }
    }
}

// Three layers give 10000 + 33 * 3 + 16 bytes, because the header is shared. B sets the maximum to
// 5; adding C then asks for max(5, 3) = 5, and removing B asks for max(5, 1) = 5, so 5 survives.
TEST_F(LayerTest, MiddleLayerComesOffAndTheOthersKeepTheirOrder) {
    const Bytes original = RandomBytes(10000, 5);
    const std::string path = Make(original);
    ASSERT_EQ(Add(path, "A", 0).eResult, ELayerResult::Done);
    ASSERT_EQ(Add(path, "B", 1, 5).eResult, ELayerResult::Done);
    ASSERT_EQ(Add(path, "C", 0).eResult, ELayerResult::Done);
    ASSERT_EQ(ReadAll(path).size(), original.size() + 33 * 3 + 16);

    ASSERT_EQ(Remove(path, "B", 1).eResult, ELayerResult::Done);
    const CReadTrailer t = ReadTrailerOf(ReadAll(path));
    ASSERT_EQ(t.nCount, 2);
    EXPECT_EQ(t.nMax, 5);
    EXPECT_EQ(t.layers[0].strRecord, VerifierOf("A"));
    EXPECT_EQ(t.layers[0].nMode, 0);
    EXPECT_EQ(t.layers[1].strRecord, VerifierOf("C"));
    EXPECT_EQ(t.layers[1].nMode, 0);
    // Header bytes 0 and 1 are count and maximum; the other fourteen must match the fixed
    // template.
    const std::string tmpl = "\xDFZANDROVELKIS\xDF";
    EXPECT_EQ(std::string(t.header.begin() + 2, t.header.end()), tmpl);

    ASSERT_EQ(Remove(path, "A", 0).eResult, ELayerResult::Done);
    ASSERT_EQ(Remove(path, "C", 0).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(path), original);
}

// Two layers in different modes; every case below must keep the count at 2 and the bytes
// unchanged.
TEST_F(LayerTest, RefusalsLeaveTheFileAsItWas) {
    const std::string path = Make(RandomBytes(700, 6));
    ASSERT_EQ(Add(path, "used", 0).eResult, ELayerResult::Done);
    ASSERT_EQ(Add(path, "other", 1).eResult, ELayerResult::Done);
    const Bytes before = ReadAll(path);

    struct Case {
        const char* name;
        bool bAdd;
        const char* password;
        int mode;
        ELayerResult expected;
        const char* text;
    } const cases[] = {
        {"reused, same mode", true, "used", 0, ELayerResult::PasswordInUse, ZvText::kPasswordInUse},
        {"reused, other mode", true, "used", 1, ELayerResult::PasswordInUse,
         ZvText::kPasswordInUse},
        {"right password, other mode", false, "used", 1, ELayerResult::NoMatch, ZvText::kNoMatch},
        {"wrong password", false, "nobody", 0, ELayerResult::NoMatch, ZvText::kNoMatch},
        {"empty password", true, "", 0, ELayerResult::Refused, ZvText::kPasswordEmpty},
    };
    for (const auto& c : cases) {
        const CLayerOutcome o =
            c.bAdd ? Add(path, c.password, c.mode) : Remove(path, c.password, c.mode);
        EXPECT_EQ(o.eResult, c.expected) << c.name;
        EXPECT_EQ(o.strText.Str(), c.text) << c.name;
        EXPECT_EQ(o.nLayers, 2) << c.name;
        EXPECT_EQ(ReadAll(path), before) << c.name;
        EXPECT_FALSE(HasWorkingCopy(m_dir)) << c.name;
    }
    // The two refusals differ in presentation: a reused password gets the cancel caption with a
    // warning icon, a failed match the result caption with an error icon.
    const CLayerOutcome inUse = Add(path, "used");
    EXPECT_EQ(inUse.strCaption.Str(), ZvText::kCaptionCancel);
    EXPECT_EQ(inUse.nIcon, static_cast<UINT>(MB_ICONWARNING));
    const CLayerOutcome noMatch = Remove(path, "nobody");
    EXPECT_EQ(noMatch.strCaption.Str(), ZvText::kCaptionResult);
    EXPECT_EQ(noMatch.nIcon, static_cast<UINT>(MB_ICONERROR));
}

// Once removed, the record of "one" is gone, so the same password no longer matches even though
// "two" remains.
TEST_F(LayerTest, RemovedLayerCannotBeRemovedTwice) {
    const std::string path = Make(RandomBytes(300, 7));
    ASSERT_EQ(Add(path, "one").eResult, ELayerResult::Done);
    ASSERT_EQ(Add(path, "two").eResult, ELayerResult::Done);
    ASSERT_EQ(Remove(path, "one").eResult, ELayerResult::Done);
    EXPECT_EQ(Remove(path, "one").eResult, ELayerResult::NoMatch);
}

// Mode 0 changes only the first 2000000 bytes of the body, so the byte just before that bound
// differs and the tail is equal.
TEST_F(LayerTest, PartialLayerLeavesTheTailOfALargeBodyUntouched) {
    const Bytes original = RandomBytes(2000000 + 5000, 8);
    const std::string path = Make(original);
    ASSERT_EQ(Add(path, "pw", 0).eResult, ELayerResult::Done);
    const Bytes out = ReadAll(path);
    EXPECT_TRUE(std::equal(original.begin() + 2000000, original.end(), out.begin() + 2000000));
    EXPECT_NE(out[1999999], original[1999999]);
    ASSERT_EQ(Add(path, "full", 1).eResult, ELayerResult::Done);
    const Bytes full = ReadAll(path);
    // A full layer's keystream bytes are hex characters, never zero, so XOR must change every tail
    // byte.
    for (size_t i = 2000000; i < original.size(); ++i)
        ASSERT_NE(full[i], original[i]) << "full mode missed byte " << i;
}

// Mask 0x30 turns every '0' of a verifier into a zero byte; the record must
// still be read as 32 bytes.
TEST_F(LayerTest, ZeroBytesInAMaskedRecordSurvive) {
    CMd5 md5;
    // Find a password whose verifier holds a '0', so the test shows the fault.
    std::string pw;
    // Counts up until the first verifier that contains a '0'.
    for (int i = 0; pw.empty(); ++i)
        if (VerifierOf("p" + std::to_string(i)).find('0') != std::string::npos)
            pw = "p" + std::to_string(i);
    // The body is transformed by hand and given a trailer with mask 0x30, count 1 and maximum 3,
    // so the engine meets zero bytes inside its record.
    const Bytes body = RandomBytes(200, 9);
    Bytes transformed = body;
    CKeystream ks(md5, CString(pw));
    CString chain = ks.ComputeVerifier();
    ks.Apply(transformed.data(), transformed.size(), 0, chain);
    const std::string path =
        Make(Concat(transformed, MakeTrailer({{VerifierOf(pw), 0}}, 1, 3, 0x30)));

    // Adding the same password is refused only if the record was read in full, and removing must
    // give back the plain body.
    EXPECT_EQ(Add(path, pw).eResult, ELayerResult::PasswordInUse);
    ASSERT_EQ(Remove(path, pw).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadAll(path), body);
}

// The maximum written is the request's, also on removal: removing "a" with 9 stores 9 while one
// layer remains.
TEST_F(LayerTest, MaximumIsWrittenAsTheCallerSetsIt) {
    const std::string path = Make(RandomBytes(100, 10));
    ASSERT_EQ(Add(path, "a", 0, 3).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadTrailerOf(ReadAll(path)).nMax, 3);
    ASSERT_EQ(Add(path, "b", 0, 7).eResult, ELayerResult::Done);
    EXPECT_EQ(ReadTrailerOf(ReadAll(path)).nMax, 7);
    ASSERT_EQ(Remove(path, "a", 0, 9).eResult, ELayerResult::Done);
    const CReadTrailer t = ReadTrailerOf(ReadAll(path));
    EXPECT_EQ(t.nCount, 1);
    EXPECT_EQ(t.nMax, 9);
}

// Each write draws its own mask, but once unmasked, the record and the header (count 1, maximum
// max(1, 1) = 1 both times) must be equal.
TEST_F(LayerTest, TwoWritesDrawTheirOwnMaskButUnmaskAlike) {
    const Bytes original = RandomBytes(64, 11);
    const std::string path = Make(original);
    ASSERT_EQ(Add(path, "x").eResult, ELayerResult::Done);
    const CReadTrailer first = ReadTrailerOf(ReadAll(path));
    ASSERT_EQ(Remove(path, "x").eResult, ELayerResult::Done);
    ASSERT_EQ(Add(path, "x").eResult, ELayerResult::Done);
    const CReadTrailer second = ReadTrailerOf(ReadAll(path));
    EXPECT_EQ(first.layers[0].strRecord, second.layers[0].strRecord);
    EXPECT_EQ(first.header, second.header);
}

// Headers the system never writes, and requests that no longer fit the file.
TEST_F(LayerTest, UnfitTrailersAndRequestsAreRefusedWithNothingWritten) {
    const std::string rec = VerifierOf("pw");
    struct Case {
        const char* name;
        Bytes file;
        bool bAdd;
        int nLayers; // what the caller believes
        int nMax;
        const char* text;
    } const cases[] = {
        {"more layers than the file holds", Concat(Bytes(60, 1), MakeTrailer({}, 40, 50, 0x22)),
         true, 40, 50, ZvText::kTrailerDamaged},
        {"more layers than the file holds, removing",
         Concat(Bytes(60, 1), MakeTrailer({}, 40, 50, 0x22)), false, 40, 50,
         ZvText::kTrailerDamaged},
        {"count of zero", Concat(Bytes(60, 1), MakeTrailer({}, 0, 5, 0x22)), true, 0, 5,
         ZvText::kTrailerDamaged},
        {"count of zero, removing", Concat(Bytes(60, 1), MakeTrailer({}, 0, 5, 0x22)), false, 0, 5,
         ZvText::kTrailerDamaged},
        {"file changed since inspection", Concat(Bytes(60, 1), MakeTrailer({{rec, 0}}, 1, 5, 7)),
         true, 2, 5, ZvText::kFileChanged},
        {"protected file seen as plain", Concat(Bytes(60, 1), MakeTrailer({{rec, 0}}, 1, 5, 7)),
         true, 0, 5, ZvText::kFileChanged},
        {"maximum of zero", Bytes(60, 1), true, 0, 0, ZvText::kMaxOutOfRange},
        {"maximum of 256", Bytes(60, 1), true, 0, 256, ZvText::kMaxOutOfRange},
        {"maximum below the new count", Concat(Bytes(60, 1), MakeTrailer({{rec, 0}}, 1, 5, 7)),
         true, 1, 1, ZvText::kMaxOutOfRange},
    };
    for (const auto& c : cases) {
        const std::string path = Make(c.file);
        CLayerRequest req;
        req.strFile = CString(path);
        req.strPassword = CString("new");
        req.nLayers = c.nLayers;
        req.nMaxLayers = c.nMax;
        const CLayerOutcome o = c.bAdd ? m_engine.AddLayer(req) : m_engine.RemoveLayer(req);
        EXPECT_NE(o.eResult, ELayerResult::Done) << c.name;
        EXPECT_EQ(o.strText.Str(), c.text) << c.name;
        // Even a refusal past the inspection stage writes nothing and leaves no working copy.
        EXPECT_EQ(ReadAll(path), c.file) << c.name;
        EXPECT_FALSE(HasWorkingCopy(m_dir)) << c.name;
    }
}

// 255 layers fill the trailer; there is no 256th, and any one can still come off.
TEST_F(LayerTest, TwoHundredFiftyFiveLayersAndNoMore) {
    // The 255 layers are made by hand: each record is the chain before Apply, that is, the
    // verifier, and modes alternate by i % 2. A 40-byte body lies below the partial bound, so both
    // modes cover it whole.
    const Bytes original = RandomBytes(40, 12);
    std::vector<CLayerSpec> layers;
    Bytes body = original;
    CMd5 md5;
    for (int i = 0; i < 255; ++i) {
        const std::string pw = "layer" + std::to_string(i);
        CKeystream ks(md5, CString(pw));
        CString chain = ks.ComputeVerifier();
        layers.push_back({chain.Str(), static_cast<unsigned char>(i % 2)});
        ks.Apply(body.data(), body.size(), 0, chain);
    }
    const std::string path = Make(Concat(body, MakeTrailer(layers, 255, 255, 0x61)));
    // 40 + 33 * 255 + 16 bytes: a trailer with the count byte at its limit.
    ASSERT_EQ(ReadAll(path).size(), 40u + 33 * 255 + 16);

    // A 256th layer is refused with the layer-limit text even when the maximum allows 255.
    EXPECT_EQ(Add(path, "one more", 0, 255).strText.Str(), ZvText::kLayerLimit);
    // "layer200" was made with mode 0, since 200 is even. Its removal shifts the later records
    // down, so index 200 now holds the record that was 201.
    ASSERT_EQ(Remove(path, "layer200", 0, 255).eResult, ELayerResult::Done);
    const CReadTrailer t = ReadTrailerOf(ReadAll(path));
    ASSERT_EQ(t.nCount, 254);
    EXPECT_EQ(t.layers[199].strRecord, layers[199].strRecord);
    EXPECT_EQ(t.layers[200].strRecord, layers[201].strRecord);
    // "layer7" was made with mode 1, since 7 is odd.
    EXPECT_EQ(Remove(path, "layer7", 1, 255).eResult, ELayerResult::Done);
}

} // namespace

namespace {

// Random files that end in a recognisable header with random contents: the
// operations either do their job completely or leave the file as it was.
TEST(LayerRobustness, RandomTrailersNeverHalfChangeAFile) {
    CTempFolder dir;
    CLayerEngine engine;
    std::mt19937 gen(1215);
    const std::string path = dir.File("r.bin");
    // Each round writes a random body of 0 to 399 bytes, a header with random count, maximum and
    // mask, and a few records of repeated letters, then tries both operations on a fresh copy.
    for (int round = 0; round < 150; ++round) {
        const size_t body = gen() % 400;
        const int count = static_cast<int>(gen() % 256), max = static_cast<int>(gen() % 256);
        std::vector<CLayerSpec> layers;
        for (int i = 0; i < std::min<int>(count, static_cast<int>(gen() % 4)); ++i)
            layers.push_back({std::string(32, static_cast<char>('a' + i)),
                              static_cast<unsigned char>(gen() % 3)});
        const Bytes file =
            Concat(RandomBytes(body, gen()),
                   MakeTrailer(layers, count, max, static_cast<unsigned char>(gen())));
        for (bool bAdd : {true, false}) {
            WriteAll(path, file);
            // Mode is drawn at random; RunLayer takes count and maximum from whatever Inspect
            // reports for the random header.
            const CLayerOutcome o = RunLayer(engine, path, "random", bAdd, gen() % 2);
            const std::string what = "round " + std::to_string(round) + (bAdd ? " add" : " remove");
            if (o.eResult != ELayerResult::Done) {
                EXPECT_EQ(ReadAll(path), file) << what << ": " << o.strText.Str();
            } else {
                // No layer with the password "random" exists, so a successful remove would mean a
                // foreign record came off.
                ASSERT_TRUE(bAdd) << what << ": a layer nobody added came off";
                const bool bWasProtected = file.size() >= 49;
                // A file already holding a trailer gains one record and one mode byte (33); a
                // plain one gains a whole one-layer trailer (49).
                EXPECT_EQ(ReadAll(path).size(), file.size() + (bWasProtected ? 33 : 49)) << what;
            }
            EXPECT_FALSE(HasWorkingCopy(dir)) << what;
        }
    }
}

} // namespace
