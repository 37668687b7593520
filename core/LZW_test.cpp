#include "core/Compression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes lzwEncode(const Bytes& in) {
    SmartReference<Compression::Result> r = Compression::encodeLZW(in.data(), in.size());
    EXPECT_NE(r.get(), nullptr);
    return Bytes(r->data, r->data + r->size);
}

Bytes lzwBytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Unpacks the 12-bit codes of a stream (two per three bytes, a last odd one in two).
std::vector<uint32_t> unpackCodes(const Bytes& e) {
    std::vector<uint32_t> codes;
    size_t i = 0;
    for (; i + 3 <= e.size(); i += 3) {
        const uint32_t v = e[i] | (e[i + 1] << 8) | (e[i + 2] << 16);
        codes.push_back(v & 0xFFF);
        codes.push_back(v >> 12);
    }
    if (e.size() - i == 2)
        codes.push_back(e[i] | (e[i + 1] << 8));
    return codes;
}

// Decodes into a buffer of exactly the expected size, so that any write past it is
// caught by the address sanitizer.
bool lzwDecode(const Bytes& encoded, size_t expected, Bytes* out = nullptr) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[expected > 0 ? expected : 1]);
    const bool ok = Compression::decodeLZW(encoded.data(), buffer.get(), encoded.size(), expected);
    if (out)
        out->assign(buffer.get(), buffer.get() + expected);
    return ok;
}

TEST(LZW, KnownAnswers) {
    struct Case {
        const char* input;
        Bytes encoded;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {0x41, 0x00}},                   // one code: two bytes
        {"AA", {0x41, 0x10, 0x04}},            // codes 65, 65
        {"AAA", {0x41, 0x00, 0x10}},           // codes 65, 256 (a code used as soon as it is made)
        {"AB", {0x41, 0x20, 0x04}},            // codes 65, 66
        {"ABABABA", {0x41, 0x20, 0x04, 0x00, 0x21, 0x10}},  // codes 65, 66, 256, 258
        {"ABC", {0x41, 0x20, 0x04, 0x43, 0x00}},            // codes 65, 66, 67
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bytes input = lzwBytesOf(c.input);
        EXPECT_EQ(lzwEncode(input), c.encoded);
        Bytes decoded;
        EXPECT_TRUE(lzwDecode(c.encoded, input.size(), &decoded));
        EXPECT_EQ(decoded, input);
    }
}

TEST(LZW, DictionaryStartsOverAfterCode4095) {
    // A run of one byte makes codes for ever longer runs: 97, 256, 257, ... 4094
    // (3,840 codes covering 7,374,720 bytes) gives code 4095 to the next run, which
    // empties the dictionary; the following "aaa" is then coded as 97, 256 again.
    const size_t epochBytes = 7374720;
    const Bytes input(epochBytes + 3, 'a');
    const Bytes encoded = lzwEncode(input);
    const std::vector<uint32_t> codes = unpackCodes(encoded);
    ASSERT_EQ(codes.size(), 3842u);
    EXPECT_EQ(codes[0], 97u);
    for (uint32_t i = 1; i < 3840; ++i)
        ASSERT_EQ(codes[i], 255 + i) << "code index " << i;
    EXPECT_EQ(codes[3840], 97u);
    EXPECT_EQ(codes[3841], 256u);
    EXPECT_EQ(encoded.size(), 3842u / 2 * 3);

    Bytes decoded;
    ASSERT_TRUE(lzwDecode(encoded, input.size(), &decoded));
    EXPECT_TRUE(decoded == input);
}

Bytes lzwRandomBytes(size_t n, uint32_t alphabet, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = (uint8_t)(rng() % alphabet);
    return b;
}

TEST(LZW, RoundTripsAndStaysWithinItsBounds) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "the quick brown fox " + std::to_string(i * 7919 % 1000) + " jumps; ";
    Bytes allValues(256 * 40);
    for (size_t i = 0; i < allValues.size(); ++i)
        allValues[i] = (uint8_t)(i * 131 + i / 256);

    struct Case {
        const char* name;
        Bytes input;
    };
    const Case cases[] = {
        {"incompressible", lzwRandomBytes(300000, 256, 1)},
        {"small alphabet", lzwRandomBytes(300000, 3, 2)},
        {"text", lzwBytesOf(text)},
        {"every byte value", allValues},
        {"zeros", Bytes(1 << 20, 0)},
        {"two bytes", {0xFF, 0x00}},
        {"4096 distinct pairs", lzwRandomBytes(4096, 256, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = lzwEncode(c.input);
        const size_t n = c.input.size();
        EXPECT_LE(encoded.size(), n + n / 2 + 1);

        // The encoder only uses codes it has given: the j-th code of a dictionary
        // round is below 256 + j, and every round is 3,840 codes long.
        const std::vector<uint32_t> codes = unpackCodes(encoded);
        for (size_t j = 0; j < codes.size(); ++j)
            ASSERT_LT(codes[j], 256 + j % 3840) << "code index " << j;

        Bytes decoded;
        ASSERT_TRUE(lzwDecode(encoded, n, &decoded));
        EXPECT_TRUE(decoded == c.input);
    }
}

TEST(LZW, RejectsWrongExpectedSizes) {
    const Bytes input = lzwBytesOf("ABABABABABABABAB hello hello hello");
    const Bytes encoded = lzwEncode(input);
    EXPECT_FALSE(lzwDecode(encoded, input.size() + 1));  // data ends early
    EXPECT_FALSE(lzwDecode(encoded, input.size() - 1));  // data does not fit
    EXPECT_FALSE(lzwDecode(encoded, 0));
    EXPECT_FALSE(lzwDecode({}, 1));
    EXPECT_TRUE(lzwDecode({}, 0));
}

TEST(LZW, RejectsCodesNotYetGiven) {
    // Second code 4095 while the next free code is 256.
    EXPECT_FALSE(lzwDecode({0x41, 0xF0, 0xFF}, 2));
    // 257 while 256 is next.
    EXPECT_FALSE(lzwDecode({0x41, 0x10, 0x10}, 3));
}

TEST(LZW, TruncatedStreamsFailCleanly) {
    const Bytes input = lzwRandomBytes(5000, 4, 7);
    const Bytes encoded = lzwEncode(input);
    for (size_t cut = 0; cut < encoded.size(); ++cut) {
        const Bytes part(encoded.begin(), encoded.begin() + cut);
        ASSERT_FALSE(lzwDecode(part, input.size())) << "cut at " << cut;
    }
}

TEST(LZW, CorruptedStreamsNeverWritePastTheOutput) {
    const Bytes input = lzwRandomBytes(20000, 5, 11);
    const Bytes encoded = lzwEncode(input);
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes bad = encoded;
        const int flips = 1 + trial % 4;
        for (int f = 0; f < flips; ++f)
            bad[rng() % bad.size()] ^= (uint8_t)(1u << (rng() % 8));
        // Any result is acceptable; what matters is that the decoder stays inside the
        // buffers (checked by the sanitizer build) and stops.
        lzwDecode(bad, input.size());
    }
}

}  // namespace
}  // namespace qorv
