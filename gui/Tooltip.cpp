/*
 * Loads the tooltip file into one buffer, cuts it into keys and texts in place, and serves them
 * from a map whose keys and texts are bare pointers into that buffer. The map and the buffer must
 * therefore be replaced or dropped together. Entry objects can outlive both through their holders,
 * so load and destroy redirect their text before the buffer goes. UserKeys reads the same map
 * through lookupText.
 */
#include "gui/Tooltip.h"

#include "app/UserKeys.h"
#include "core/FileStream.h"
#include "core/Log.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace qorv {

namespace {

// Compares the characters; the default order for const char* would compare addresses, and no
// caller's key would be found.
struct KeyLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using EntryMap = std::map<const char*, SmartReference<TooltipString>, KeyLess>;

// Keys and texts point into the file text, whose separators and line ends became NULs.
std::unique_ptr<char[]> sFileData;
EntryMap sEntries;

bool readWholeFile(const char* path, std::unique_ptr<char[]>& data, size_t& size)
{
    FileStream file(path, FileStream::Read);
    if (!file.valid())
        return false;
    const int64_t length = file.length();
    if (length < 0)
        return false;
    // One byte more than the file holds the final NUL, which size does not count.
    data.reset(new char[static_cast<size_t>(length) + 1]);
    const int64_t got = file.read(data.get(), length);
    if (got != length)
        return false;
    data[static_cast<size_t>(length)] = '\0';
    size = static_cast<size_t>(length);
    return true;
}

// The returned pointer lies in the file text and is valid only until the next load or destroy.
const char* lookupText(const char* key)
{
    auto found = key && *key ? sEntries.find(key) : sEntries.end();
    return found == sEntries.end() ? nullptr : found->second->getText();
}

}  // namespace

TooltipString::TooltipString(const char* text, bool owned) : mOwned(owned)
{
    if (!text)
        text = "";
    if (owned) {
        const size_t n = std::strlen(text);
        char* copy = new char[n + 1];
        std::memcpy(copy, text, n + 1);
        mText = copy;
    } else {
        mText = text;
    }
}

TooltipString::~TooltipString()
{
    // Entries made by load are not owned, so pointing their mText at the buffer or at a literal
    // never leads to a delete[] of it.
    if (mOwned)
        delete[] mText;
}

bool Tooltip::load(int language)
{
    if (language != 0)
        return false;
    std::unique_ptr<char[]> data;
    size_t size = 0;
    if (!readWholeFile("data/text/english.txt", data, size)) {
        Log::error("failed to read tooltip database");
        return true;
    }

    EntryMap entries;
    char* keyStart = nullptr;
    char* textStart = nullptr;
    char* text = data.get();
    for (size_t i = 0; i < size; ++i) {
        char& c = text[i];
        if (c == '\n' || c == '\r') {
            c = '\0';
            // Lines without a ";" are dropped, and of duplicate keys the first wins.
            if (keyStart && textStart && entries.find(keyStart) == entries.end()) {
                // The old buffer must still be alive here, since this search reads the old keys.
                auto previous = sEntries.find(keyStart);
                SmartReference<TooltipString> entry;
                if (previous != sEntries.end()) {
                    entry = previous->second;
                    entry->mText = textStart;
                } else {
                    entry = new TooltipString(textStart, false);
                }
                entries.emplace(keyStart, entry);
            }
            keyStart = textStart = nullptr;
        } else if (c == ';' && keyStart && !textStart) {
            c = '\0';
            // Later semicolons stay part of the text: "a;b;c" gives key "a" and text "b;c".
            textStart = &c + 1;
        } else if (!keyStart && c != ';') {
            // A ";" before any key character neither ends nor starts a key.
            keyStart = &c;
        }
    }

    // Holders of entries whose key vanished keep an object that no longer points into
    // the buffer about to be freed.
    const std::less<const char*> before;
    const char* begin = text;
    const char* end = text + size + 1;
    // Entries carried over already point into the new buffer, so a text outside it marks a
    // vanished key.
    for (auto& [key, entry] : sEntries) {
        const char* t = entry->mText;
        if (before(t, begin) || !before(t, end))
            entry->mText = "";
    }
    // The old map goes before the old buffer its keys point into. Moving data keeps the buffer's
    // address, so the new pointers stay valid.
    sEntries = std::move(entries);
    sFileData = std::move(data);
    UserKeys::setTextLookup(&lookupText);
    return true;
}

SmartReference<TooltipString> Tooltip::getEntry(const char* key)
{
    if (!key || !*key)
        return nullptr;
    auto found = sEntries.find(key);
    return found == sEntries.end() ? nullptr : found->second;
}

void Tooltip::destroy()
{
    for (auto& [key, entry] : sEntries)
        entry->mText = "";
    sEntries.clear();
    sFileData.reset();
    UserKeys::setTextLookup(nullptr);
}

}  // namespace qorv
