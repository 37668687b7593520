#pragma once

// Unsigned big numbers for the viewer archive's signature: 32-bit words, least
// significant first, always normalised (the top word is non-zero; zero has no words).
// Only what a modular power needs; no sign, no division beyond `mod`. Every operation
// that takes a result may be given one of its operands as that result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class BigInt {
public:
    BigInt() = default;
    // The significant 32-bit words of value (none for 0).
    explicit BigInt(uint64_t value);

    // Reads length bytes; mostSignificantFirst makes bytes[0] the top byte.
    void setBytes(const uint8_t* bytes, size_t length, bool mostSignificantFirst);
    // The number's bytes from the least significant up to its byte length.
    std::vector<uint8_t> bytes() const;

    bool isZero() const { return mWords.empty(); }
    uint32_t bitLength() const;
    uint32_t byteLength() const { return (bitLength() + 7) / 8; }
    const std::vector<uint32_t>& words() const { return mWords; }
    // -1, 0 or 1.
    static int compare(const BigInt& a, const BigInt& b);

    // Every byte of the byte length XORed with value, then normalised.
    void xorBytes(uint8_t value);
    void shiftLeft(uint32_t bits);
    // One bit.
    void shiftRight();

    // result = a - b; a must not be below b.
    static void sub(BigInt& result, const BigInt& a, const BigInt& b);
    static void mul(BigInt& result, const BigInt& a, const BigInt& b);
    // result = a mod n; zero when a or n is zero.
    static void mod(BigInt& result, const BigInt& a, const BigInt& n);
    // result = base ^ exponent mod n.
    static void powmod(BigInt& result, const BigInt& base, const BigInt& exponent, const BigInt& n);

private:
    void normalise();

    std::vector<uint32_t> mWords;
};

}  // namespace qorv
