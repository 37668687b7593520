/*
 * Signs a block of exported data with two private keys and keeps the result as JSON text, an array
 * of two byte arrays. The keys come from a file named in the preferences and are accepted as a
 * pair or not at all. The constructor hashes the data, joins the hash with a nonce, and raises
 * that number to each private exponent modulo its key's modulus. Without usable keys it logs a
 * warning and stores two empty arrays, so the text has the same outer shape either way.
 */
#include "io/viewer/BigInt.h"
#include "io/viewer/ViewerExport.h"
#include "app/Preferences.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/Log.h"

#include <chrono>

namespace qorv {

namespace {

constexpr size_t kViewerKeyBytes = 129;

struct ViewerSigningKey {
    BigInt modulus;
    BigInt privateExponent;
    uint32_t shift = 0;
};

// Turns hexadecimal text into a number, two digits per byte with the high digit first: "1f" makes
// the byte 1, then 1 * 16 + 15 = 31. Empty text, an odd digit count, more than 258 digits or any
// other character returns false and leaves the output untouched.
bool parseViewerKeyHex(const std::string& hex, BigInt& out)
{
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * kViewerKeyBytes)
        return false;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int nibble = -1;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        if (nibble < 0)
            return false;
        bytes[i / 2] = static_cast<uint8_t>((bytes[i / 2] << 4) | nibble);
    }
    out.setBytes(bytes.data(), bytes.size(), true);
    return true;
}

// Reads both pairs and their shift counts; false (with the reason) when anything is
// missing or out of range, so a half-usable file never signs with one key.
bool loadViewerSigningKeys(const std::string& path, ViewerSigningKey keys[2], std::string& reason)
{
    if (!FileSystem::fileExists(path.c_str())) {
        reason = "no key file";
        return false;
    }
    JSONObject root(path.c_str());
    if (!root.isValid()) {
        reason = "the key file does not parse";
        return false;
    }
    const JSONObject pairs = root.getObject("pairs");
    if (!pairs.isArray() || pairs.getChildCount() != 2) {
        reason = "the key file needs two \"pairs\"";
        return false;
    }
    for (unsigned i = 0; i < 2; ++i) {
        std::string modulus, exponent;
        const JSONObject pair = pairs[i];
        // The modulus must fill all 129 bytes, while the exponent may be shorter but not zero.
        if (!pair.get("modulus", modulus) || !pair.get("privateExponent", exponent) ||
            !parseViewerKeyHex(modulus, keys[i].modulus) || !parseViewerKeyHex(exponent, keys[i].privateExponent) ||
            keys[i].modulus.byteLength() != kViewerKeyBytes || keys[i].privateExponent.isZero()) {
            reason = "a key pair is not a 129-byte modulus with its private exponent in hexadecimal";
            return false;
        }
        float shift = 0.0f;
        if (!pair.get("shift", shift)) {
            reason = "a shift count is not a number";
            return false;
        }
        keys[i].shift = static_cast<uint32_t>(shift);
        // Converting back to float exposes fractions: 40.5 becomes 40 and no longer matches. The
        // lower limit of 32 leaves room for the 32-bit hash below the nonce, and 63 is the largest
        // shift a 64-bit value allows.
        if (shift != static_cast<float>(keys[i].shift) || keys[i].shift < 32 || keys[i].shift > 63) {
            reason = "shift counts must be whole numbers from 32 to 63";
            return false;
        }
    }
    if (keys[0].shift >= keys[1].shift) {
        reason = "the second shift count must be larger than the first";
        return false;
    }
    return true;
}

// The SplitMix64 mixing step. Unsigned overflow is intended, and each step can be inverted, so
// different inputs give different outputs.
uint64_t viewerSplitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::string ViewerExport::signingKeyPath() { return Preferences::Global.viewerSigningKeys; }

void ViewerExport::ExportSignature::serializeBig(std::string& out, const BigInt& number)
{
    out += '[';
    const std::vector<uint8_t> bytes = number.bytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
}

ViewerExport::ExportSignature::ExportSignature(const void* data, uint64_t size)
{
    ViewerSigningKey keys[2];
    std::string reason;
    const std::string path = signingKeyPath();
    // A failed load may leave the keys partly filled, so this branch must return before they are
    // used.
    if (path.empty() || !loadViewerSigningKeys(path, keys, reason)) {
        Log::warning("ViewerExport - \"scene.json\" is not signed: %s (\"%s\")", reason.c_str(), path.c_str());
        mText = "[[],[]]";
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The hash is h * 33 + byte, wrapping at 32 bits, so the order of the bytes matters. No data
    // gives 5381, and a single byte of 1 gives 177574.
    uint32_t h = 5381;
    for (uint64_t i = 0; i < size; ++i)
        h = h * 33 + bytes[i];
    const uint64_t clock =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t nonce = viewerSplitMix64(clock ^ viewerSplitMix64(reinterpret_cast<uintptr_t>(data)));
    mText = "[";
    for (int i = 0; i < 2; ++i) {
        // The hash takes the low 32 bits and the nonce starts at the shift count, losing its top
        // bits. With a shift of 40, bits 32 to 39 are zero and the nonce's low 24 bits remain. The
        // result has at most 64 bits, far below a 129-byte modulus, and both signatures share one
        // nonce and hash.
        const BigInt message((nonce << keys[i].shift) | h);
        BigInt signature;
        BigInt::powmod(signature, message, keys[i].privateExponent, keys[i].modulus);
        if (i)
            mText += ',';
        serializeBig(mText, signature);
    }
    mText += ']';
}

}  // namespace qorv
