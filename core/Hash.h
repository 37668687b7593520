#pragma once
// 64-bit FNV-1 accumulator: for every byte the state is first multiplied by the
// prime, then the byte is XORed in (FNV-1, not FNV-1a). Content hashes of
// effects, projectors, input maps and texture projects are built with it and
// compared against hashes kept from earlier runs of the same code, so the byte
// order is part of the contract: numbers are fed least significant byte first
// (a bool is one byte, 0 or 1), texts without their terminator.
//
// A state equal to Basis means nothing was fed. Sub-objects are hashed by
// feeding their 8-byte hash on, or by handing the running value to their own
// hash as the seed.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qorv {

class Hash {
public:
    static constexpr uint64_t Basis = 0xcbf29ce484222325ull;
    static constexpr uint64_t Prime = 0x100000001b3ull;

    constexpr Hash() = default;
    // Continues from an earlier state instead of the basis.
    constexpr explicit Hash(uint64_t seed) : value(seed) {}

    constexpr Hash& byte(uint8_t b)
    {
        value = (value * Prime) ^ b;
        return *this;
    }

    // Raw bytes in memory order.
    Hash& bytes(const void* data, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i)
            byte(p[i]);
        return *this;
    }

    // A number (integer, float, bool or enumeration), least significant byte
    // first whatever the host's byte order; floats by their bit pattern.
    template <class T>
        requires((std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) <= 8)
    constexpr Hash& mix(T v)
    {
        using Bits = std::conditional_t<
            sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        static_assert(sizeof(Bits) == sizeof(T), "numbers of 1, 2, 4 or 8 bytes");
        const Bits bits = std::bit_cast<Bits>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            byte(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }

    // The characters of a text, without the terminator; a null text adds nothing.
    constexpr Hash& mix(const char* text)
    {
        if (text) {
            for (; *text; ++text)
                byte(static_cast<uint8_t>(*text));
        }
        return *this;
    }

    // FNV-1 over `count` numbers, each fed as by mix(), from `seed`.
    template <class T>
    static constexpr uint64_t array(const T* values, size_t count, uint64_t seed = Basis)
    {
        Hash h(seed);
        for (size_t i = 0; i < count; ++i)
            h.mix(values[i]);
        return h.value;
    }

    constexpr uint64_t get() const { return value; }
    constexpr operator uint64_t() const { return value; }

    uint64_t value = Basis;
};

} // namespace qorv
