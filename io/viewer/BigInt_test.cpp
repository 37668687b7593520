#include "io/viewer/BigInt.h"
#include "io/viewer/ViewerExport.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace qorv {
namespace {

std::string bigIntHex(const BigInt& n)
{
    static const char kDigits[] = "0123456789abcdef";
    const std::vector<uint8_t> bytes = n.bytes();
    std::string out;
    for (size_t i = bytes.size(); i-- > 0;) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    const size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

TEST(ViewerBigInt, SmallCasesAndSerialisation)
{
    std::string text;
    ViewerExport::ExportSignature::serializeBig(text, BigInt(0));
    EXPECT_EQ(text, "[]");
    text.clear();
    ViewerExport::ExportSignature::serializeBig(text, BigInt(0x10203ull));
    EXPECT_EQ(text, "[3,2,1]");

    const uint8_t msbFirst[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    BigInt n;
    n.setBytes(msbFirst, sizeof(msbFirst), true);
    EXPECT_EQ(bigIntHex(n), "102030405");
    n.setBytes(msbFirst, sizeof(msbFirst), false);
    EXPECT_EQ(bigIntHex(n), "50403020100");
    n.xorBytes(0xFF);
    EXPECT_EQ(bigIntHex(n), "fafbfcfdfeff");

    BigInt r;
    BigInt::powmod(r, BigInt(4), BigInt(13), BigInt(497));
    EXPECT_EQ(bigIntHex(r), "1bd");  // 445
    BigInt::mod(r, BigInt(5), BigInt(0));
    EXPECT_TRUE(r.isZero());
    BigInt::mod(r, BigInt(0), BigInt(7));
    EXPECT_TRUE(r.isZero());
    BigInt a(0xFFFFFFFFFFFFFFFFull);
    a.shiftLeft(33);
    EXPECT_EQ(bigIntHex(a), "1fffffffffffffffe00000000");
    a.shiftRight();
    EXPECT_EQ(bigIntHex(a), "ffffffffffffffff00000000");
    BigInt::sub(a, a, BigInt(1));
    EXPECT_EQ(bigIntHex(a), "fffffffffffffffeffffffff");
}

// mod and powmod on random 1032-bit numbers against Python's integers, in one run.
TEST(ViewerBigInt, MatchesPythonOnRandomLargeNumbers)
{
    std::mt19937_64 random(2026);
    std::string script = "import sys\nok = True\n";
    std::ostringstream expected;
    for (int i = 0; i < 6; ++i) {
        uint8_t bytes[3][129];
        for (auto& number : bytes)
            for (uint8_t& b : number)
                b = static_cast<uint8_t>(random());
        bytes[2][0] |= 0x80;  // a full-length modulus
        if (i == 5)
            bytes[2][128] &= 0xFE;  // an even one too
        BigInt base, exponent, modulus, r, m;
        base.setBytes(bytes[0], 129, true);
        exponent.setBytes(bytes[1], 129, true);
        modulus.setBytes(bytes[2], 129, true);
        BigInt product;
        BigInt::mul(product, base, exponent);
        BigInt::mod(m, product, modulus);
        BigInt::powmod(r, base, exponent, modulus);
        script += "b, e, n = 0x" + bigIntHex(base) + ", 0x" + bigIntHex(exponent) + ", 0x" + bigIntHex(modulus) + "\n";
        script += "print(format(b * e % n, 'x'), format(pow(b, e, n), 'x'))\n";
        expected << bigIntHex(m) << " " << bigIntHex(r) << "\n";
    }
    int status = -1;
    const std::string out = testing::runTool({"/usr/bin/python3", "-c", script}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, expected.str());
}

}  // namespace
}  // namespace qorv
