/*
 * Groups textures by numbered tile: a set keeps a list of them and a grid map that turns a row and
 * column into a list position. The scanning factories find the tile number in a file name, load
 * the files of the folder that match around it, and register the set under a key built from folder
 * and name. That key is what later rescans and the short text form work from; a set without one is
 * just a plain list. Changes to the list must end in recalculateShape, because the map stores
 * positions in it. Reading the text form gives load jobs rather than a set, and the caller has to
 * run and finish them.
 */
#include "image/texture/TextureResourceSet.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StringParse.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureTileUtils.h"
#include "rux/src/DeviceResident.h"

#include <algorithm>

namespace qorv {

namespace {

// The offset is also the hash of an empty set and of a tile without a texture.
constexpr uint64_t kSetFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kSetFnvPrime = 0x100000001b3ull;

// FNV-1a over a zero byte and the eight bytes of each hash, without the multiplication
// after the very last byte.
uint64_t hashOfHashes(const std::vector<uint64_t>& hashes)
{
    // With no hashes the zero byte is the only one: it leaves the start value as it is and no
    // multiplication follows, so the result is kSetFnvOffset, the value getHash returns for an
    // empty set.
    std::vector<uint8_t> bytes(1, 0);
    for (uint64_t h : hashes)
        for (int i = 0; i < 8; ++i)
            bytes.push_back((uint8_t)(h >> (8 * i)));
    uint64_t h = kSetFnvOffset;
    for (size_t i = 0; i < bytes.size(); ++i) {
        h ^= bytes[i];
        if (i + 1 < bytes.size())
            h *= kSetFnvPrime;
    }
    return h;
}

// Where a file name holds its tile number. A texture that already knows its tile (an
// export names its files by tile) tells which of several four-digit runs it is:
// "crate2048_rough_1001.png"; without that the set would be a plain list, and a plain
// list read back loses the tiles.
int tilePosition(const std::string& name, uint32_t knownTile, int& position)
{
    // The plain search comes first; the known tile is used only to choose between several runs,
    // and only from 1001 up. If it matches none of them, the caller still gets TILE_ID_SEVERAL and
    // must not use the position.
    const int status = TextureTileUtils::findTileIdPosition(name.c_str(), position);
    if (status == TextureTileUtils::TILE_ID_SEVERAL && knownTile >= 1001 &&
        TextureTileUtils::findTileIdPositionOf(name.c_str(), knownTile, position) == TextureTileUtils::TILE_ID_FOUND)
        return TextureTileUtils::TILE_ID_FOUND;
    return status;
}

// "/a/b/c.png" -> "/a/b" and "c.png".
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

UDIMTile tileOf(const TextureResource& texture)
{
    // Tiles below 1001 index nothing; only tile 0 (no number) may get here, and it sits on 1001.
    const uint32_t index = texture.getTile() < 1001 ? 0 : texture.getTileIndex();
    // Ten tiles make a row: tile 1023 has index 22, so u = 2 and v = 2.
    return UDIMTile{(int32_t)(index % 10), (int32_t)(index / 10)};
}

// TextureResource::create returns whatever resource is registered under the path, of any type, so
// the type number has to be checked before the cast. Null and foreign types both become null.
SmartReference<TextureResource> asTexture(const SmartReference<Resource>& resource)
{
    if (!resource || resource->getType() != TextureResource::kType)
        return nullptr;
    return static_cast<TextureResource*>(resource.get());
}

// Refilling the registered object, instead of making a second one, lets everyone who already holds
// the set see the new entries. When nothing is registered, or something of another type, the new
// set is returned without being stored; the caller stores it.
SmartReference<TextureResourceSet> registeredSet(const std::string& key)
{
    Resource* r = Resource::get(key.c_str());
    if (r && r->getType() == TextureResourceSet::kType)
        return static_cast<TextureResourceSet*>(r);
    return new TextureResourceSet();
}

}  // namespace

// ---- Factories ----

SmartReference<TextureResourceSet> TextureResourceSet::create()
{
    return new TextureResourceSet();
}

// A null texture gives an empty set. The set gets no key here, so reloadIfModified does nothing
// for it until resumeScanning or a scanning factory registers it.
SmartReference<TextureResourceSet> TextureResourceSet::create(const SmartReference<TextureResource>& texture)
{
    SmartReference<TextureResourceSet> set = new TextureResourceSet();
    if (texture)
        set->setEntries({texture});
    return set;
}

SmartReference<TextureResourceSet> TextureResourceSet::create(const TextureList& textures)
{
    SmartReference<TextureResourceSet> set = new TextureResourceSet();
    set->setEntries(textures);
    return set;
}

// Builds the set from the files that lie beside the given texture, with its description and flags
// for those not loaded yet. Where no single tile number can be found in the name, the result is an
// unregistered set of this one texture, so the caller gets a set in either case.
SmartReference<TextureResourceSet> TextureResourceSet::createAndScan(const SmartReference<TextureResource>& given)
{
    // A copy: the caller may pass an entry of the very set that is refilled below.
    const SmartReference<TextureResource> texture = given;
    if (!texture || !*texture->getName()) {
        Log::error("Cannot register a set created out of a TextureResource without a resource key");
        return create(texture);
    }
    std::string folder, name;
    splitPath(texture->getName(), folder, name);
    int position = -1;
    const int status = tilePosition(name, texture->getTile(), position);
    if (status != TextureTileUtils::TILE_ID_FOUND) {
        if (status == TextureTileUtils::TILE_ID_SEVERAL)
            Log::warn("Ambiguous UDIM tile id found in filename when creating a set - %s", texture->getName());
        else
            Log::warn("No UDIM tile id found in filename when creating a set - %s", texture->getName());
        return create(texture);
    }
    const std::string key = TextureTileUtils::buildSetKey(folder.c_str(), name.c_str(), position);
    SmartReference<TextureResourceSet> set = registeredSet(key);
    // The given texture goes in before the scan, and skipKnown then passes over its file, so the
    // set holds this very object and does not list the file twice. What a registered set held
    // before is dropped here.
    set->mEntries = {texture};
    set->fillEntries(folder, name, position, texture->getDesc(), texture->getFlags(), true);
    // Wherever a set is registered in this file, this call comes directly before the store; keep
    // that order.
    releaseRegisteredWithDevice<kType>();
    Resource::store(set.get(), key.c_str());
    return set;
}

// The first texture supplies the pattern, description and flags, and the others must lie in its
// folder and match its name around the tile number. If one does not, the list becomes a plain
// unregistered set, since a key would promise files that the pattern cannot find again.
SmartReference<TextureResourceSet> TextureResourceSet::createAndScan(const TextureList& given)
{
    const TextureList textures = given;  // may be the entries of the set refilled below
    if (textures.empty())
        return create();
    const TextureResource* first = textures[0].get();
    if (!first || !*first->getName()) {
        Log::error("Cannot register a set that contains TextureResource with an empty key in the list");
        return create(textures);
    }
    std::string folder, name;
    splitPath(first->getName(), folder, name);
    int position = -1;
    const int status = tilePosition(name, first->getTile(), position);
    if (status != TextureTileUtils::TILE_ID_FOUND) {
        if (status == TextureTileUtils::TILE_ID_SEVERAL)
            Log::warn("Ambiguous UDIM tile id found in filename when creating a set from list - %s", first->getName());
        else
            Log::warn("No UDIM tile id found in filename when creating a set from list - %s", first->getName());
        return create(textures);
    }
    // The loop goes on after a mismatch so that each stray path is logged. A null entry is
    // compared as an empty path.
    bool allMatch = true;
    for (const SmartReference<TextureResource>& entry : textures) {
        std::string entryFolder, entryName;
        splitPath(entry ? entry->getName() : "", entryFolder, entryName);
        if (entryFolder != folder || !TextureTileUtils::fileMatchesPattern(entryName.c_str(), name.c_str(), position)) {
            Log::error("One of the entries paths in the texture list did not match the pattern while creating a set - "
                       "%s vs %s and %s vs %s",
                       entryFolder.c_str(), folder.c_str(), entryName.c_str(), name.c_str());
            allMatch = false;
        }
    }
    if (!allMatch)
        return create(textures);
    const std::string key = TextureTileUtils::buildSetKey(folder.c_str(), name.c_str(), position);
    SmartReference<TextureResourceSet> set = registeredSet(key);
    set->mEntries = textures;
    set->fillEntries(folder, name, position, first->getDesc(), first->getFlags(), true);
    releaseRegisteredWithDevice<kType>();
    Resource::store(set.get(), key.c_str());
    return set;
}

// A set already registered under the key is returned as it stands: there is no rescan, and the
// description and flags passed in are not applied to it. Call reload when the folder may have
// changed.
SmartReference<TextureResourceSet> TextureResourceSet::createFromPath(const char* path, const rux::TextureDesc& desc,
                                                                      uint32_t flags)
{
    std::string folder, name;
    splitPath(path ? path : "", folder, name);
    int position = -1;
    // No texture is loaded yet, so there is no known tile to settle a name with several four-digit
    // runs; such a path is loaded as a single texture. If that load fails, asTexture gives null
    // and the set is empty.
    const int status = TextureTileUtils::findTileIdPosition(name.c_str(), position);
    if (status != TextureTileUtils::TILE_ID_FOUND) {
        if (status == TextureTileUtils::TILE_ID_SEVERAL)
            Log::warn("Ambiguous UDIM tile id found in filename - %s", path);
        return create(asTexture(TextureResource::create(path, desc, flags, true)));
    }
    const std::string key = TextureTileUtils::buildSetKey(folder.c_str(), name.c_str(), position);
    Resource* registered = Resource::get(key.c_str());
    if (registered && registered->getType() == kType)
        return static_cast<TextureResourceSet*>(registered);
    SmartReference<TextureResourceSet> set = new TextureResourceSet();
    set->fillEntries(folder, name, position, desc, flags, false);
    releaseRegisteredWithDevice<kType>();
    Resource::store(set.get(), key.c_str());
    return set;
}

// ---- Entries ----

void TextureResourceSet::fillEntries(const std::string& folder, const std::string& pattern, int position,
                                     const rux::TextureDesc& desc, uint32_t flags, bool skipKnown)
{
    // Matching files are added to the entries already there, so a caller that wants a fresh list
    // empties it first. The order of the listing does not matter, as the list is sorted by tile at
    // the end.
    std::vector<std::string> listed;
    FileSystem::listDirectory(listed, folder.c_str(), FileType::ANY);
    for (const std::string& path : listed) {
        std::string listedFolder, name;
        splitPath(path, listedFolder, name);
        if (!TextureTileUtils::fileMatchesPattern(name.c_str(), pattern.c_str(), position))
            continue;
        // Compares the full listed path with the names of the entries, which are their registry
        // keys. Textures added earlier in this same loop are covered too.
        if (skipKnown && std::any_of(mEntries.begin(), mEntries.end(), [&](const SmartReference<TextureResource>& e) {
                return e && path == e->getName();
            }))
            continue;
        // For a path that is already registered this returns the existing object, and the
        // description and flags count only for files read now. reloadIfModified relies on this
        // when it compares pointers.
        SmartReference<TextureResource> texture = asTexture(TextureResource::create(path.c_str(), desc, flags, true));
        if (!texture) {
            // Every entry must hold a texture: sorting, the shape and the tile map read it.
            Log::warn("TextureResourceSet: '%s' matches the pattern but could not be loaded; left out of the set",
                      path.c_str());
            continue;
        }
        // A name with more than one four-digit run has no tile of its own: the pattern's.
        if (const uint32_t tile = TextureTileUtils::getTileFromString(name.c_str() + position); !texture->getTile() && tile >= 1001)
            texture->setTile(tile);
        mEntries.push_back(texture);
    }
    // After sorting, entry 0 has the lowest tile; defaultLoadOptions, firstValidOrDefault and the
    // text form take it to stand for the set. Textures with equal tiles keep their listing order.
    // The sort has to come before recalculateShape, which records list positions.
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const SmartReference<TextureResource>& a, const SmartReference<TextureResource>& b) {
                         return a->getTile() < b->getTile();
                     });
    recalculateShape();
}

// Nulls are dropped because the shape, the hashes and the text form dereference entries without a
// test. The order given is kept, not sorted by tile.
void TextureResourceSet::setEntries(const TextureList& textures)
{
    mEntries.clear();
    for (const SmartReference<TextureResource>& t : textures)
        if (t)
            mEntries.push_back(t);
    recalculateShape();
}

bool TextureResourceSet::setEntry(const SmartReference<TextureResource>& texture, uint32_t tile)
{
    if (!texture)
        return false;
    // Tiles 1 to 1000 are refused because getTileIndex subtracts 1001 without a sign: tile 1000
    // would give index 4294967295. Zero is allowed and means no number.
    if (tile != 0 && tile < 1001) {
        Log::error("TextureResourceSet: tile number %u is not a UDIM tile (1001 and up)", tile);
        return false;
    }
    // The tile is written into the texture itself, so other holders of the texture see it as well.
    // It must be set before the search, which compares tile indices. Tiles 0 and 1001 both have
    // index 0, so a texture set with tile 0 replaces one on 1001.
    texture->setTile(tile);
    for (SmartReference<TextureResource>& entry : mEntries) {
        if (entry->getTileIndex() == texture->getTileIndex()) {
            entry = texture;
            recalculateShape();  // the texture may have moved here from another tile of this set
            return true;
        }
    }
    mEntries.push_back(texture);
    recalculateShape();
    return true;
}

// Compares the exact number, so unlike in setEntry 0 and 1001 are different tiles here. At most
// one entry goes, and an unknown tile changes nothing. The loop must stop after the erase, which
// makes the iterator invalid.
void TextureResourceSet::eraseEntry(uint32_t tile)
{
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if ((*it)->getTile() == tile) {
            mEntries.erase(it);
            break;
        }
    }
    recalculateShape();
}

// The row comes first, then the column. A position outside the grid and a hole inside it both give
// null, so callers need no range check of their own.
TextureResource* TextureResourceSet::at(int32_t v, int32_t u) const
{
    if (v < 0 || u < 0 || v >= mRows || u >= mColumns)
        return nullptr;
    // Cells hold the list position plus one, which leaves 0 free to mean that the tile has no
    // texture.
    const int32_t cell = mTileMap[(size_t)v * mColumns + u];
    return cell > 0 && (size_t)cell <= mEntries.size() ? mEntries[cell - 1].get() : nullptr;
}

TextureResource* TextureResourceSet::firstValidOrDefault(TextureResource* fallback) const
{
    return mEntries.empty() ? fallback : mEntries[0].get();
}

// The grid reaches from tile 1001 to the highest row and column in use, so it may have holes. An
// empty list gives 0 by 0 and an empty map, and at then returns null for any position.
void TextureResourceSet::recalculateShape()
{
    mRows = mColumns = 0;
    for (const SmartReference<TextureResource>& entry : mEntries) {
        const UDIMTile t = tileOf(*entry);
        mRows = std::max(mRows, t.v + 1);
        mColumns = std::max(mColumns, t.u + 1);
    }
    updateTileMap();
}

// With textures on 1001 and 1012 the grid is 2 by 2 and the map becomes 1, 0, 0, 2: tile 1012 has
// u = 1 and v = 1, hence cell 3. Of two entries on the same tile the later one in the list is
// found.
void TextureResourceSet::updateTileMap()
{
    mTileMap.assign((size_t)mRows * mColumns, 0);
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const UDIMTile t = tileOf(*mEntries[i]);
        if (t.v < mRows && t.u < mColumns)
            mTileMap[(size_t)t.v * mColumns + t.u] = (int32_t)i + 1;
    }
}

// The entries are hashed in list order, so the same textures in another order give another value.
uint64_t TextureResourceSet::getHash() const
{
    if (mEntries.empty())
        return kSetFnvOffset;
    std::vector<uint64_t> hashes;
    for (const SmartReference<TextureResource>& entry : mEntries)
        hashes.push_back(entry->getHash());
    return hashOfHashes(hashes);
}

uint64_t TextureResourceSet::getTileHash(const UDIMTile& tile) const
{
    const TextureResource* texture = at(tile);
    // The single hash also goes through hashOfHashes, so a tile's value equals getHash of a set
    // that holds just that texture.
    return texture ? hashOfHashes({texture->getHash()}) : kSetFnvOffset;
}

// ---- Rescans ----

void TextureResourceSet::defaultLoadOptions(rux::TextureDesc& desc, uint32_t& flags) const
{
    // The first entry speaks for the whole set. Without entries the defaults ask for a full mip
    // chain and for modification tracking, without which reloadIfModified on the loaded textures
    // would do nothing.
    if (!mEntries.empty()) {
        desc = mEntries[0]->getDesc();
        flags = mEntries[0]->getFlags();
    } else {
        desc = rux::TextureDesc();
        desc.sampler.maxAnisotropy = 4;
        flags = TextureFlags::MipFull | TextureFlags::TrackModification;
    }
}

bool TextureResourceSet::reload()
{
    rux::TextureDesc desc;
    uint32_t flags = 0;
    defaultLoadOptions(desc, flags);
    return reload(desc, flags);
}

// Rescans the folder for files that came or went, then asks each texture whether its own file
// changed. It returns at the first texture that reloads, so other changed files wait for a later
// call. True means that something changed.
bool TextureResourceSet::reload(const rux::TextureDesc& desc, uint32_t flags)
{
    const bool rescanned = reloadIfModified(desc, flags);
    // Walks a copy of the list, so the loop stays valid and the textures stay alive even if
    // mEntries changes during a reload.
    for (const SmartReference<TextureResource>& entry : TextureList(mEntries))
        if (entry->reloadIfModified())
            return true;
    return rescanned;
}

bool TextureResourceSet::reloadIfModified()
{
    rux::TextureDesc desc;
    uint32_t flags = 0;
    defaultLoadOptions(desc, flags);
    return reloadIfModified(desc, flags);
}

// Compares which textures the folder gives now with those of before. A file rewritten in place
// keeps its texture object and is not noticed here; the two-argument reload checks for that
// afterwards.
bool TextureResourceSet::reloadIfModified(const rux::TextureDesc& desc, uint32_t flags)
{
    if (!getKey() || !*getKey())
        return false;
    std::string folder, name;
    splitPath(getKey(), folder, name);
    int position = -1;
    const int status = TextureTileUtils::findTileIdPositionInKey(name.c_str(), position);
    if (status == TextureTileUtils::TILE_ID_NONE) {
        Log::warn("No UDIM tile id found in filename when reloading a set - %s", getKey());
        return false;
    }
    if (status == TextureTileUtils::TILE_ID_SEVERAL) {
        Log::warn("Ambiguous UDIM tile id found in filename when reloading a set - %s", getKey());
        return false;
    }
    // The old list holds its textures until the comparison is done, so none of their addresses can
    // be reused by a new texture and equal pointers do mean the same object.
    TextureList old;
    old.swap(mEntries);
    fillEntries(folder, name, position, desc, flags, false);
    if (old.size() != mEntries.size())
        return true;
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i].get() != mEntries[i].get())
            return true;
    return false;
}

// Registers a plain set under its pattern key when its textures turn out to be tiles of one
// pattern, so that later calls of reloadIfModified work on it. It does not scan by itself. It
// returns without a message when the set already has a key, an entry has no name, or a name does
// not fit the pattern of the first.
void TextureResourceSet::resumeScanning()
{
    if ((getKey() && *getKey()) || mEntries.empty())
        return;
    for (const SmartReference<TextureResource>& entry : mEntries)
        if (!*entry->getName())
            return;
    std::string folder, name;
    splitPath(mEntries[0]->getName(), folder, name);
    int position = -1;
    if (TextureTileUtils::findTileIdPosition(name.c_str(), position) != TextureTileUtils::TILE_ID_FOUND)
        return;
    for (const SmartReference<TextureResource>& entry : mEntries) {
        std::string entryFolder, entryName;
        splitPath(entry->getName(), entryFolder, entryName);
        if (entryFolder != folder || !TextureTileUtils::fileMatchesPattern(entryName.c_str(), name.c_str(), position))
            return;
    }
    releaseRegisteredWithDevice<kType>();
    Resource::store(this, TextureTileUtils::buildSetKey(folder.c_str(), name.c_str(), position).c_str());
}

// ---- Text form ----

std::string TextureResourceSet::toStringDesc(int hint, const TextureResourceSet* set, const rux::TextureDesc& desc,
                                             uint32_t flags, bool visible)
{
    if (!set)
        return "nil\n@TexSet\nnil\n@EndTexSet\n";
    return set->toStringDesc(hint, desc, flags, visible);
}

// The first line describes the first texture alone and the block after it the whole set.
// fromStringDesc passes over that line when it finds the block.
std::string TextureResourceSet::toStringDesc(int, const rux::TextureDesc& desc, uint32_t flags, bool visible) const
{
    std::string out = mEntries.empty() ? std::string("nil") : mEntries[0]->toStringDesc(visible);
    out += "\n";
    // A registered set is written as its pattern, not as a list, so reading it back scans the
    // folder again and picks up the files present then.
    if (getKey() && *getKey()) {
        const std::string relative = FileSystem::makeRelativePath(getKey());
        out += "@TexSet\n@Pattern ";
        out += "pattern \"" + relative + "\" ";
        // The absolute path is added when the relative one contains two dots, as it does when it
        // climbs out of its base folder. The reader tries it second, after the relative path.
        if (relative.find("..") != std::string::npos)
            out += "patternAbs \"" + std::string(getKey()) + "\" ";
        // These key words must stay in step with parsePatternDesc and TextureResource::readOption.
        // Each value ends in a space so that the next key is read as a word of its own.
        out += "srgb " + std::to_string(TextureResource::issRGB(desc, flags) ? 1 : 0) + " ";
        out += "filter " + std::to_string(desc.sampler.magnifyFilter == 1 ? 1 : 0) + " ";
        out += "mip " + std::to_string(TextureResource::hasMips(desc, flags) ? 1 : 0) + " ";
        out += "aniso " + std::to_string(desc.sampler.maxAnisotropy) + " ";
        out += "wrap " + std::to_string(desc.sampler.wrap[0]) + " ";
        out += "visible " + std::to_string(visible ? 1 : 0) + " ";
        out += "@EndPattern\n@EndTexSet\n";
        return out;
    }
    out += "@TexSet\n";
    if (mEntries.empty()) {
        out += "nil\n";
    } else {
        for (size_t i = 0; i < mEntries.size(); ++i)
            out += (i ? " " : "") + mEntries[i]->toStringDesc(visible);
    }
    out += "\n@EndTexSet\n";
    return out;
}

namespace {

struct PatternDesc {
    std::string pattern;
    std::string patternAbs;
    bool visible = true;
};

// Reads up to @EndPattern or the end of the text. A word that is no known key is passed over,
// while an unreadable value ends the reading; whatever was read before it still counts. With
// "visible 2", for example, the pattern is kept and visible stays true.
PatternDesc parsePatternDesc(StringParse& parse, rux::TextureDesc& desc, uint32_t& flags, bool samplerKeys)
{
    PatternDesc out;
    std::string word;
    while (parse.readWord(word) && word != "@EndPattern") {
        if (word == "pattern") {
            parse.readQuotedString(out.pattern);
        } else if (word == "patternAbs") {
            parse.readQuotedString(out.patternAbs);
        } else if (word == "visible") {
            std::string value;
            parse.readWord(value);
            if (value != "0" && value != "1")
                break;
            out.visible = value == "1";
        } else if (TextureResource::readOption(word, parse, desc, flags, samplerKeys) < 0) {
            break;
        }
    }
    if (out.pattern.empty())
        Log::warn("Empty set key found in a pattern description");
    return out;
}

// Makes one job for each file of the key and leaves out those that cannot be opened, so an empty
// list tells loadPatternFallbacks to try the next path.
TextureResourceSet::JobList loadPatternDesc(const std::string& key, bool visible, const rux::TextureDesc& desc,
                                            uint32_t flags)
{
    TextureResourceSet::JobList jobs;
    std::string folder, pattern;
    splitPath(key, folder, pattern);
    int position = -1;
    // The position is usable only when the key holds exactly one tile mark. Otherwise patternFiles
    // returns the key itself, and job->tile stays 0.
    const bool starred = TextureTileUtils::findTileIdPositionInKey(pattern.c_str(), position) == TextureTileUtils::TILE_ID_FOUND;
    for (const std::string& path : TextureResourceSet::patternFiles(key))
        if (SmartReference<TextureLoadJob> job = TextureResource::jobFromFile(path.c_str(), desc, flags, visible)) {
            // The pattern says where the tile is, also in a name with more than one
            // four-digit run ("crate2048_rough_1002.png").
            std::string fileFolder, name;
            splitPath(path, fileFolder, name);
            if (starred && TextureTileUtils::fileMatchesPattern(name.c_str(), pattern.c_str(), position))
                if (const uint32_t tile = TextureTileUtils::getTileFromString(name.c_str() + position); tile >= 1001)
                    job->tile = tile;
            jobs.push_back(job);
        }
    return jobs;
}

}  // namespace

// Tries the relative pattern made absolute, then the absolute path, then a search by
// ResourceLocator, and stops at the first key for which load returns true. As load may run up to
// three times, it must replace its earlier result, not add to it.
bool TextureResourceSet::loadPatternFallbacks(const std::string& pattern, const std::string& patternAbs,
                                              const std::function<bool(const std::string& key)>& load)
{
    if (!pattern.empty() && load(FileSystem::makeAbsolutePath(pattern.c_str())))
        return true;
    if (!patternAbs.empty() && load(patternAbs))
        return true;
    std::string located;
    return !pattern.empty() &&
           ResourceLocator::locateRelative(pattern.c_str(), located, true, true, ResourceLocator::kImageFileTypes) ==
               ResourceLocator::Located &&
           load(located);
}

// The files come in listing order, unsorted. A key without a single tile mark is returned as the
// only file, and nobody checks here that it exists; jobFromFile gives null if it cannot be opened.
std::vector<std::string> TextureResourceSet::patternFiles(const std::string& key)
{
    std::vector<std::string> files;
    if (key.empty())
        return files;
    std::string folder, name;
    splitPath(key, folder, name);
    int position = -1;
    const int status = TextureTileUtils::findTileIdPositionInKey(name.c_str(), position);
    if (status == TextureTileUtils::TILE_ID_FOUND) {
        std::vector<std::string> listed;
        FileSystem::listDirectory(listed, folder.c_str(), FileType::ANY);
        for (const std::string& path : listed) {
            std::string listedFolder, listedName;
            splitPath(path, listedFolder, listedName);
            if (TextureTileUtils::fileMatchesPattern(listedName.c_str(), name.c_str(), position))
                files.push_back(path);
        }
        return files;
    }
    if (status == TextureTileUtils::TILE_ID_SEVERAL)
        Log::warn("Ambiguous UDIM tile id found in key - %s", key.c_str());
    files.push_back(key);
    return files;
}

// The options of an @Pattern block are written to the caller's description, whereas those of an
// @Tex descriptor reach only its own job, as jobFromDesc takes a copy. The list may hold null
// jobs, so test each one before use.
TextureResourceSet::JobList TextureResourceSet::fromStringDesc(const char* text, rux::TextureDesc& desc,
                                                               uint32_t flags, bool samplerKeys)
{
    JobList jobs;
    if (!text)
        return jobs;
    StringParse parse(text);
    std::string firstLine, next;
    parse.readLine(firstLine);
    parse.peekWord(next);
    // Without a set block the text describes one texture, and only its first line is read.
    if (next != "@TexSet") {
        if (SmartReference<TextureLoadJob> job = TextureResource::jobFromDesc(firstLine.c_str(), desc, flags, samplerKeys))
            jobs.push_back(job);
        return jobs;
    }

    std::string word;
    for (;;) {
        // Cleared before each read so that a read which finds nothing more leaves an empty word,
        // and that ends the loop.
        word.clear();
        parse.readWord(word);
        if (word.empty() || word == "@EndTexSet")
            break;
        if (word == "@Tex") {
            // Puts the words back together up to and including @EndTex, because jobFromDesc
            // expects one whole descriptor.
            std::string part = word;
            while (parse.readWord(word)) {
                part += " " + word;
                if (word == "@EndTex")
                    break;
            }
            SmartReference<TextureLoadJob> job = TextureResource::jobFromDesc(part.c_str(), desc, flags, samplerKeys);
            bool replaced = false;
            // A tile is compared only when both jobs already carry a texture. Tiles 1001 and 0 are
            // left out, since textures without a tile number of their own may share them. If two
            // descriptors give tile 1002, the later job takes the place of the earlier one and the
            // list does not grow.
            if (job && job->resource) {
                for (SmartReference<TextureLoadJob>& earlier : jobs) {
                    if (!earlier || !earlier->resource)
                        continue;
                    const uint32_t tile = earlier->resource->getTile();
                    if (tile != 1001 && tile != 0 && tile == job->resource->getTile()) {
                        Log::warn("TextureResourceSet: several textures share the same UDIM Index %i, auto-fixing.",
                                  (int)tile);
                        earlier = job;
                        replaced = true;
                        break;
                    }
                }
            }
            if (!replaced)
                jobs.push_back(job);  // a null job stands for a texture that was not found
        } else if (word == "@Pattern") {
            // A pattern describes the whole set, so its jobs are returned at once, even when there
            // are none; jobs from earlier @Tex descriptors and the text after the pattern are
            // ignored.
            const PatternDesc pattern = parsePatternDesc(parse, desc, flags, samplerKeys);
            JobList found;
            loadPatternFallbacks(pattern.pattern, pattern.patternAbs, [&](const std::string& key) {
                found = loadPatternDesc(key, pattern.visible, desc, flags);
                return !found.empty();
            });
            return found;
        }
    }
    if (!jobs.empty())
        return jobs;
    // Reached when the block held neither a texture nor a pattern: the whole text is then tried as
    // a single descriptor.
    if (SmartReference<TextureLoadJob> job = TextureResource::jobFromDesc(text, desc, flags, samplerKeys))
        jobs.push_back(job);
    return jobs;
}

}  // namespace qorv
