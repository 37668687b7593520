#include "io/viewer/BigInt.h"

#include <algorithm>

namespace qorv {

BigInt::BigInt(uint64_t value)
{
    mWords = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    normalise();
}

void BigInt::normalise()
{
    while (!mWords.empty() && mWords.back() == 0)
        mWords.pop_back();
}

void BigInt::setBytes(const uint8_t* bytes, size_t length, bool mostSignificantFirst)
{
    mWords.assign((length + 3) / 4, 0);
    for (size_t i = 0; i < length; ++i) {
        const size_t place = mostSignificantFirst ? length - 1 - i : i;
        mWords[place / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (place % 4));
    }
    normalise();
}

std::vector<uint8_t> BigInt::bytes() const
{
    std::vector<uint8_t> out(byteLength());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(mWords[i / 4] >> (8 * (i % 4)));
    return out;
}

uint32_t BigInt::bitLength() const
{
    if (mWords.empty())
        return 0;
    uint32_t top = mWords.back();
    uint32_t bits = 0;
    while (top) {
        ++bits;
        top >>= 1;
    }
    return static_cast<uint32_t>(32 * (mWords.size() - 1)) + bits;
}

int BigInt::compare(const BigInt& a, const BigInt& b)
{
    if (a.mWords.size() != b.mWords.size())
        return a.mWords.size() < b.mWords.size() ? -1 : 1;
    for (size_t i = a.mWords.size(); i-- > 0;)
        if (a.mWords[i] != b.mWords[i])
            return a.mWords[i] < b.mWords[i] ? -1 : 1;
    return 0;
}

void BigInt::xorBytes(uint8_t value)
{
    const uint32_t length = byteLength();
    for (uint32_t i = 0; i < length; ++i)
        mWords[i / 4] ^= static_cast<uint32_t>(value) << (8 * (i % 4));
    normalise();
}

void BigInt::shiftLeft(uint32_t bits)
{
    if (mWords.empty())
        return;
    const uint32_t wordShift = bits / 32;
    const uint32_t bitShift = bits % 32;
    std::vector<uint32_t> out(mWords.size() + wordShift + 1, 0);
    for (size_t i = 0; i < mWords.size(); ++i) {
        const uint64_t moved = static_cast<uint64_t>(mWords[i]) << bitShift;
        out[i + wordShift] |= static_cast<uint32_t>(moved);
        out[i + wordShift + 1] |= static_cast<uint32_t>(moved >> 32);
    }
    mWords.swap(out);
    normalise();
}

void BigInt::shiftRight()
{
    for (size_t i = 0; i < mWords.size(); ++i) {
        mWords[i] >>= 1;
        if (i + 1 < mWords.size())
            mWords[i] |= mWords[i + 1] << 31;
    }
    normalise();
}

void BigInt::sub(BigInt& result, const BigInt& a, const BigInt& b)
{
    std::vector<uint32_t> out(a.mWords.size(), 0);
    uint64_t borrow = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t right = (i < b.mWords.size() ? b.mWords[i] : 0) + borrow;
        const uint64_t left = a.mWords[i];
        out[i] = static_cast<uint32_t>(left - right);
        borrow = left < right ? 1 : 0;
    }
    result.mWords.swap(out);
    result.normalise();
}

void BigInt::mul(BigInt& result, const BigInt& a, const BigInt& b)
{
    std::vector<uint32_t> out(a.mWords.size() + b.mWords.size(), 0);
    for (size_t i = 0; i < a.mWords.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.mWords.size(); ++j) {
            const uint64_t partial = static_cast<uint64_t>(a.mWords[i]) * b.mWords[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint32_t>(partial);
            carry = partial >> 32;
        }
        for (size_t k = i + b.mWords.size(); carry; ++k) {
            const uint64_t sum = static_cast<uint64_t>(out[k]) + carry;
            out[k] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    result.mWords.swap(out);
    result.normalise();
}

void BigInt::mod(BigInt& result, const BigInt& a, const BigInt& n)
{
    if (a.isZero() || n.isZero()) {
        result.mWords.clear();
        return;
    }
    BigInt r = a;
    if (compare(r, n) >= 0) {
        BigInt shifted = n;
        shifted.shiftLeft(r.bitLength() - n.bitLength());
        while (compare(r, n) >= 0) {
            if (compare(r, shifted) >= 0)
                sub(r, r, shifted);
            shifted.shiftRight();
        }
    }
    result = std::move(r);
}

void BigInt::powmod(BigInt& result, const BigInt& base, const BigInt& exponent, const BigInt& n)
{
    BigInt r(1);
    BigInt x;
    mod(x, base, n);
    BigInt e = exponent;
    while (!e.isZero()) {
        if (e.mWords[0] & 1) {
            mul(r, r, x);
            mod(r, r, n);
        }
        e.shiftRight();
        mul(x, x, x);
        mod(x, x, n);
    }
    result = std::move(r);
}

}  // namespace qorv
