#pragma once

// UDIM tile numbers (1001 + u + 10 v) in texture file names, and the keys of texture
// sets, which carry "****" in place of the four tile digits. Pure functions.

#include <cstdint>
#include <string>

namespace qorv {

class TextureTileUtils {
public:
    enum TileIdResult : int { TILE_ID_FOUND = 0, TILE_ID_NONE = 1, TILE_ID_SEVERAL = 2 };

    // A tile number is a run of exactly four ASCII digits worth 1001 or more. Found: the
    // position of its first digit; none: -1 (position untouched for a null name).
    static int findTileIdPosition(const char* name, int& position);
    // Among several runs, the one worth exactly tile: found when one run has that value.
    static int findTileIdPositionOf(const char* name, uint32_t tile, int& position);
    // The same for a run of exactly four '*'.
    static int findTileIdPositionInKey(const char* key, int& position);
    // The tile number, or 0 unless the name holds exactly one.
    static uint32_t getTileFromFilename(const char* name);
    // The decimal value of the first four characters, unchecked.
    static uint32_t getTileFromString(const char* text);
    // Same length, equal outside [position, position + 4), four digits inside in name.
    static bool fileMatchesPattern(const char* name, const char* pattern, int position);
    // folder + "/" + name with the four tile characters replaced by "*", backslashes as
    // forward slashes.
    static std::string buildSetKey(const char* folder, const char* name, int position);
};

}  // namespace qorv
