/*
 * Turns texture facts, cursor positions and sampled values into the lines of text a viewer shows.
 * The line builders share two helpers that give a pixel format's channel count and bits per
 * channel, so the details and the values agree on both. Values go through one saturating
 * conversion before they are printed as integer, hex or binary. The functions keep no state
 * between calls.
 */
#include "image/ui/ImageReadouts.h"

#include "core/FileSystem.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

// SillyName indexes this with a byte of the hash, so it needs all 256 entries, and moving or
// changing a word changes the names of pointers.
const char* const SillyNameBits[256] = {
    "The", "And", "For", "Was", "Not", "Are", "But", "Had", "You", "One", "All", "Can", "Her", "Has", "Who", "She",
    "Its", "May", "Him", "New", "Out", "Two", "Any", "Our", "See", "Did", "Now", "How", "Man", "Way", "Use", "Own",
    "Day", "Too", "Old", "Law", "Few", "End", "Get", "Say", "Off", "Set", "Yet", "Far", "Act", "Put", "Let", "Why",
    "Age", "Air", "Low", "Nor", "Art", "Due", "Got", "Saw", "Fig", "Non", "Six", "Son", "Sea", "Sir", "Red", "Ten",
    "Run", "Pay", "Top", "Tax", "Led", "Cut", "Job", "Big", "Yes", "Oil", "Ask", "Met", "Try", "Sun", "Bad", "Key",
    "Eye", "Boy", "Lay", "Bed", "Box", "Toe", "Lot", "Add", "Gas", "Car", "Aid", "Sat", "Hot", "Dry", "Ill", "Van",
    "Bit", "Net", "Arm", "Fit", "Sum", "Bar", "Ran", "Pre", "Lie", "Buy", "Thy", "Ice", "Eat", "Sit", "Dog", "Map",
    "Web", "Bay", "Gum", "Mid", "Fat", "Sky", "Joy", "Sub", "Era", "Hit", "Aim", "Lee", "Ray", "Row", "Ear", "Tom",
    "Cup", "Tea", "Win", "Raw", "Ann", "Bud", "Pro", "Fed", "Don", "Fly", "Cry", "Wet", "Leg", "Est", "Cat", "Hat",
    "Gap", "Den", "Arc", "Spy", "Sad", "Fun", "Fee", "Cap", "Guy", "Bag", "Sam", "Log", "Bus", "Tip", "Joe", "Egg",
    "Ben", "Pan", "Jim", "Mix", "Odd", "Fox", "Pen", "Max", "Bow", "Fur", "Mad", "Bob", "Dad", "Tie", "Rod", "Rat",
    "Tin", "Lag", "Mud", "Fix", "Pot", "Ore", "Eve", "Oak", "Wit", "Rid", "Ate", "Lit", "Mom", "Cow", "Dan", "Hay",
    "Ton", "Inn", "Roy", "Pin", "Bid", "Pig", "Pit", "Kid", "Jan", "Fan", "Owe", "Hut", "Fax", "Lip", "Dam", "Ash",
    "Beg", "Pop", "Nay", "Leo", "Ali", "App", "Jet", "Pet", "Ink", "Pat", "Dim", "Hip", "Sue", "Una", "Bet", "Ram",
    "Wax", "Lab", "Mac", "Jaw", "Pad", "Hey", "Mob", "Bee", "Dug", "Rim", "Kim", "Lap", "Ban", "Tap", "Jay", "Tim",
    "Tab", "Kin", "Gel", "Fog", "Lad", "Dig", "Etc", "Doc", "Pie", "Tag", "Bat", "Hid", "Tan", "Mat", "Jar", "Bye",
};

namespace {

// The value times the scale as an integer; saturates instead of overflowing (a float
// value far outside 0..1 or a 32-bit scale).
int64_t readoutScaled(float value, double scale)
{
    const double v = double(value) * scale;
    // Only NaN differs from itself; it prints as 0, since casting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // The limit lies just under 2^63 (about 9.223e18), so each value that reaches the cast fits.
    // The cast drops the fraction: 0.5 * 255 = 127.5 becomes 127.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

}  // namespace

std::string SillyName(const void* pointer)
{
    if (!pointer)
        return "<null>";
    // Widened to 64 bits, so that eight bytes are hashed whatever the pointer size.
    uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(pointer));
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) {
        // Multiply first, then xor: this order is FNV-1, and swapping the two would give FNV-1a
        // and other names. The bytes are taken from the lowest up by shifting, so byte order in
        // memory plays no part.
        h *= 0x100000001b3ull;
        h ^= (value >> (8 * i)) & 0xFFu;
    }
    std::string name;
    // The words come from the low 32 bits of the hash, highest byte first. Different pointers can
    // therefore share a name, so it is a help to the eye and not a key.
    name += SillyNameBits[(h >> 24) & 255];
    name += SillyNameBits[(h >> 16) & 255];
    name += '-';
    name += SillyNameBits[(h >> 8) & 255];
    name += SillyNameBits[h & 255];
    return name;
}

int32_t getDisplayFormatFromPixelFormat(uint8_t pixelFormat)
{
    switch (pixelFormat) {
    case 13: case 17: case 21: case 24: case 27: case 30:
        return kImageValueFloat;
    case 3: case 6: case 9:
        return kImageValueUnsignedByte;
    default:
        // Listed formats were handled above; of the rest, 1 to 34 show as integers, while 0 and
        // anything over 34 fall back to bytes.
        return pixelFormat >= 1 && pixelFormat <= 34 ? kImageValueInt : kImageValueUnsignedByte;
    }
}

uint32_t imageReadoutChannels(uint8_t pixelFormat)
{
    if (pixelFormat >= 45)
        return 4;  // no such format: nothing to ask the device layer
    const uint32_t c = rux::TextureDesc::getPixelFormatChannelCount(pixelFormat);
    // Counts other than 1 and 2 become 4, so the result is never 0 and can be divided by.
    return c == 1 || c == 2 ? c : 4;
}

uint32_t imageReadoutBitsPerChannel(uint8_t pixelFormat)
{
    const uint32_t bits = rux::TextureDesc::getPixelFormatBitSize(pixelFormat) / imageReadoutChannels(pixelFormat);
    // The division rounds down; a format with fewer bits than channels would give 0, and 8 is used
    // instead.
    return bits > 0 ? bits : 8;
}

std::string imageDetailLine(const ImageReadoutTexture& t)
{
    const uint32_t c = imageReadoutChannels(t.pixelFormat);
    const uint32_t b = imageReadoutBitsPerChannel(t.pixelFormat);
    const uint32_t p = rux::TextureDesc::getPixelFormatBitSize(t.pixelFormat);
    // Worked out in double because the bit count outgrows 32 bits: 16384 x 16384 at 128 bpp is
    // 2^35 bits, shown as 4096.0 MB. Only the top mip level is counted.
    double bits = double(t.width) * double(t.height) * double(p);
    // A cube counts six faces and ignores the depth, even when volume is set too.
    if (t.cube)
        bits *= 6.0;
    else if (t.volume)
        bits *= double(t.depth);
    const double mib = bits / 8.0 / 1048576.0;
    std::string line = FileSystem::removeDirectory(t.path.c_str());
    if (!line.empty())
        line += ":  ";
    char text[160];
    std::snprintf(text, sizeof text, "%u x %u | %u x %u = %u bpp | %.1f MB", unsigned(t.width), unsigned(t.height),
                  unsigned(c), unsigned(b), unsigned(p), mib);
    line += text;
    line += "\t\t\t\tPtr: ";
    line += SillyName(t.deviceObject);
    return line;
}

std::string imageCursorLine(float u, float v, uint32_t pickWidth, uint32_t pickHeight)
{
    // The fraction is dropped, so u = 0.5 on 128 pixels gives 64; without a pick image the pixel
    // is 0.
    const int x = pickWidth ? int(float(pickWidth) * u) : 0;
    const int y = pickHeight ? int(float(pickHeight) * v) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "Cursor UV:  %.3f, %.3f (%i, %i)", double(u), double(v), x, y);
    return text;
}

// The displayed format sets how many channels are read from rgba and how they scale; pickFormat
// only settles what Follow Texture means. rgba must hold as many floats as the displayed format
// has channels, up to four.
std::string imageValuesLine(const float* rgba, uint8_t displayedFormat, int32_t format, bool hasPick,
                            uint8_t pickFormat)
{
    std::string line = "Values:  ";
    if (format == kImageValueFollowTexture) {
        if (!hasPick)
            return line;
        // The result is Unsigned Byte, Float or Int, never Follow Texture again, so the switch
        // below gets a concrete format.
        format = getDisplayFormatFromPixelFormat(pickFormat);
    }
    const uint32_t c = imageReadoutChannels(displayedFormat);
    const uint32_t b = imageReadoutBitsPerChannel(displayedFormat);
    // A normalised format scales 1.0 to its largest integer: 255 for 8 bits, 65535 for 16. Others
    // print as they are, with scale 1. The cap of 62 bits keeps the scale within a signed 64-bit
    // integer.
    const double scale =
        rux::TextureDesc::pixelFormatisNormalized(displayedFormat) ? std::ldexp(1.0, int(std::min(b, 62u))) - 1.0 : 1.0;
    char text[80];
    for (uint32_t i = 0; i < c; ++i) {
        const float value = rgba[i];
        switch (format) {
        case kImageValueUnsignedByte:
            // Always on the 0-to-255 scale, whatever the channel's width, and with a decimal: 0.5
            // prints as 127.5.
            std::snprintf(text, sizeof text, "%3.1f", double(value) * 255.0);
            line += text;
            break;
        case kImageValueFloat:
            std::snprintf(text, sizeof text, "%0.3f", double(value));
            line += text;
            break;
        case kImageValueHex:
            // A negative value prints as its 64-bit two's complement, so -1 becomes sixteen F
            // digits.
            std::snprintf(text, sizeof text, "%llX", (unsigned long long)readoutScaled(value, scale));
            line += text;
            break;
        case kImageValueBinary: {
            const uint64_t bitsOf = uint64_t(readoutScaled(value, scale));
            // Highest bit first, at the channel's full width, so leading zeros stay: 0.5 in 8 bits
            // is 127, printed as 01111111.
            for (uint32_t k = std::min(b, 64u); k-- > 0;)
                line += (bitsOf >> k) & 1u ? '1' : '0';
            break;
        }
        // Int, and any number outside the list.
        default:
            std::snprintf(text, sizeof text, "%lli", (long long)readoutScaled(value, scale));
            line += text;
            break;
        }
        line += i + 1 < c ? ", " : " ";
    }
    return line;
}

std::string imageReadoutShown(const std::string& line)
{
    std::string out;
    // A fixed four spaces, not a tab stop: the four tabs before the pointer name become 16 spaces.
    for (char c : line)
        out += c == '\t' ? std::string("    ") : std::string(1, c);
    return out;
}

}  // namespace qorv
