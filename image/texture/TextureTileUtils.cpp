/*
 * Finds a four-digit tile number inside a texture file name, and turns names into keys where those
 * digits become "****". The three find functions share one scanner and differ only in which runs
 * they accept. The position they report is an offset into the name, which the matching and
 * key-building functions take as input.
 */
#include "image/texture/TextureTileUtils.h"

#include <cstring>

namespace qorv {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Null text returns before position is written, so the caller's value survives. With several
// qualifying runs, position keeps the first one.
template <class Qualifies>
int findRun(const char* text, int& position, char kind, Qualifies qualifies)
{
    if (!text)
        return TextureTileUtils::TILE_ID_NONE;
    position = -1;
    bool found = false;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length;) {
        const bool member = kind == '*' ? text[i] == '*' : isDigit(text[i]);
        if (!member) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < length && (kind == '*' ? text[end] == '*' : isDigit(text[end])))
            ++end;
        if (end - i == 4 && qualifies(text + i)) {
            if (found)
                return TextureTileUtils::TILE_ID_SEVERAL;
            found = true;
            position = (int)i;
        }
        // Skipping the whole run means "10012" yields no match, rather than 1001 or 0012.
        i = end;
    }
    return found ? TextureTileUtils::TILE_ID_FOUND : TextureTileUtils::TILE_ID_NONE;
}

}  // namespace

int TextureTileUtils::findTileIdPosition(const char* name, int& position)
{
    return findRun(name, position, '0', [](const char* run) { return getTileFromString(run) >= 1001; });
}

// Resolves names the general search calls ambiguous: in "rock_2048_1001.png" both runs reach 1001,
// but asking for tile 1001 gives position 10.
int TextureTileUtils::findTileIdPositionOf(const char* name, uint32_t tile, int& position)
{
    return findRun(name, position, '0', [tile](const char* run) { return getTileFromString(run) == tile; });
}

int TextureTileUtils::findTileIdPositionInKey(const char* key, int& position)
{
    return findRun(key, position, '*', [](const char*) { return true; });
}

uint32_t TextureTileUtils::getTileFromFilename(const char* name)
{
    int position = -1;
    if (findTileIdPosition(name, position) != TILE_ID_FOUND)
        return 0;
    return getTileFromString(name + position);
}

// Reads four characters unchecked, so callers must pass at least four digits.
uint32_t TextureTileUtils::getTileFromString(const char* text)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 10 + (uint32_t)(text[i] - '0');
    return value;
}

bool TextureTileUtils::fileMatchesPattern(const char* name, const char* pattern, int position)
{
    if (!name || !pattern || position < 0)
        return false;
    const size_t length = std::strlen(name);
    if (length != std::strlen(pattern) || (size_t)position + 4 > length)
        return false;
    if (std::memcmp(name, pattern, (size_t)position) != 0)
        return false;
    // The pattern's own four characters are never compared, so it may hold digits or asterisks
    // there.
    for (int i = 0; i < 4; ++i)
        if (!isDigit(name[position + i]))
            return false;
    return std::strcmp(name + position + 4, pattern + position + 4) == 0;
}

std::string TextureTileUtils::buildSetKey(const char* folder, const char* name, int position)
{
    std::string key = folder ? folder : "";
    if (!key.empty() && key.back() != '/' && key.back() != '\\')
        key += '/';
    // position counts from the name, so the folder's length is added: "a\b", "w.1001.png" and 2
    // give "a/b/w.****.png".
    const size_t start = key.size();
    key += name ? name : "";
    if (position >= 0)
        for (size_t i = start + (size_t)position; i < start + (size_t)position + 4 && i < key.size(); ++i)
            key[i] = '*';
    for (char& c : key)
        if (c == '\\')
            c = '/';
    return key;
}

}  // namespace qorv
