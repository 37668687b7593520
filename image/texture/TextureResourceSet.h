#pragma once

// A UDIM texture set: one texture per tile of the 0-1 UV squares (tile 1001 + u + 10 v).
// A set made from files of one naming pattern is registered under a key with "****" in
// place of the tile digits, so every user of the pattern shares it, and rescans its
// folder for added or removed tiles. A set without a key is a plain list. Main thread.

#include "core/Resource.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorv {

// A tile of UV space: column u, row v. Ordered by UDIM number compared unsigned, so
// ordered sets treat two tiles of one number as one key (only possible for u outside
// 0 to 9).
struct UDIMTile {
    int32_t u = 0;
    int32_t v = 0;

    // No tile.
    static const UDIMTile npos;

    uint32_t toUDIMIndex() const { return 1001u + uint32_t(u) + 10u * uint32_t(v); }
    uint32_t toTileIndex() const { return uint32_t(u) + 10u * uint32_t(v); }
    // The UDIM number as decimal text ("1012").
    std::string toString() const { return std::to_string(toUDIMIndex()); }
    bool operator<(const UDIMTile& other) const { return toUDIMIndex() < other.toUDIMIndex(); }
    bool operator==(const UDIMTile& other) const { return u == other.u && v == other.v; }
    bool operator!=(const UDIMTile& other) const { return !(*this == other); }
};
inline constexpr UDIMTile UDIMTile::npos{-1, -1};

class TextureResourceSet : public Resource {
public:
    static constexpr uint32_t kType = 0x54455853;  // 'TEXS'
    using TextureList = std::vector<SmartReference<TextureResource>>;
    using JobList = std::vector<SmartReference<TextureLoadJob>>;

    uint32_t getType() const override { return kType; }

    // ---- Factories ----

    static SmartReference<TextureResourceSet> create();
    // A one-entry set (empty for null), unregistered.
    static SmartReference<TextureResourceSet> create(const SmartReference<TextureResource>& texture);
    static SmartReference<TextureResourceSet> create(const TextureList& textures);
    // The registered pattern set of the texture's file, filled from its folder; a
    // texture without a key or a single tile number gives an unregistered one-entry set.
    static SmartReference<TextureResourceSet> createAndScan(const SmartReference<TextureResource>& texture);
    static SmartReference<TextureResourceSet> createAndScan(const TextureList& textures);
    // The registered pattern set of a UDIM path (an existing one is returned without a
    // rescan), or a one-entry set for a path without exactly one tile number.
    static SmartReference<TextureResourceSet> createFromPath(const char* path, const rux::TextureDesc& desc,
                                                             uint32_t flags);

    // One load job per texture the text names; the caller runs them and builds the set.
    static JobList fromStringDesc(const char* text, rux::TextureDesc& desc, uint32_t flags, bool samplerKeys);
    // The files a set key names: with "****" for the tile digits, every file of its folder
    // whose name matches; otherwise the key itself (a key with the stars twice is
    // ambiguous: a warning, and the key itself). Empty for an empty key.
    static std::vector<std::string> patternFiles(const std::string& key);
    // The keys an "@Pattern" descriptor tries, in order, until `load` takes one (returns
    // true): the stored pattern made absolute, the stored absolute pattern, then the
    // stored pattern found by the resource locator. False when none loaded. Empty
    // patterns are skipped.
    static bool loadPatternFallbacks(const std::string& pattern, const std::string& patternAbs,
                                     const std::function<bool(const std::string& key)>& load);
    static std::string toStringDesc(int hint, const TextureResourceSet* set, const rux::TextureDesc& desc,
                                    uint32_t flags, bool visible);
    std::string toStringDesc(int hint, const rux::TextureDesc& desc, uint32_t flags, bool visible) const;

    // ---- Entries ----

    void setEntries(const TextureList& textures);
    // Puts the texture on the tile (replacing the texture there). Tile numbers below
    // 1001 other than 0 index no tile and are refused (false, logged).
    bool setEntry(const SmartReference<TextureResource>& texture, uint32_t tile);
    void eraseEntry(uint32_t tile);
    TextureResource* at(const UDIMTile& tile) const { return at(tile.v, tile.u); }
    // Null outside the shape or on an empty cell.
    TextureResource* at(int32_t v, int32_t u) const;
    TextureResource* firstValidOrDefault(TextureResource* fallback) const;

    const TextureList& getEntries() const { return mEntries; }
    int32_t getRows() const { return mRows; }
    int32_t getColumns() const { return mColumns; }
    const std::vector<int32_t>& getTileMap() const { return mTileMap; }

    uint64_t getHash() const;
    uint64_t getTileHash(const UDIMTile& tile) const;

    // ---- Rescans ----

    bool reload() override;
    bool reload(const rux::TextureDesc& desc, uint32_t flags);
    bool reloadIfModified();
    // Rescans the key's folder; true when the entries changed.
    bool reloadIfModified(const rux::TextureDesc& desc, uint32_t flags);

    void stopScanning() { clearKey(); }
    void resumeScanning();

    void recalculateShape();
    void updateTileMap();

private:
    // Appends every file of the folder matching the pattern (loaded or already
    // registered; files that fail to load are left out with a warning), sorts by tile.
    void fillEntries(const std::string& folder, const std::string& pattern, int position,
                     const rux::TextureDesc& desc, uint32_t flags, bool skipKnown);
    void defaultLoadOptions(rux::TextureDesc& desc, uint32_t& flags) const;

    TextureList mEntries;
    std::vector<int32_t> mTileMap;
    int32_t mRows = 0;
    int32_t mColumns = 0;
};

}  // namespace qorv
