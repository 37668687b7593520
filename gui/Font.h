#pragma once

// Fonts of the GUI: a small value type (size, wrap width, colour, a shared font file and
// a shared cache of compiled strings) that every control carries, and the font file as a
// shared resource. Layout is TextEngine's; drawing compiles a string once into glyph
// quads and draws it with one indexed draw through data/shader/ui/slug.{vert,frag}.
//
// Units are points. Main thread only.

#include "core/PrintfFormat.h"
#include "core/Resource.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/text/TextEngine.h"
#include "rux/src/Buffer.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <map>
#include <string>

namespace qorv {

class FontResource : public Resource {
public:
    static constexpr uint32_t kType = 0x464F4E54;  // 'FONT'

    // The resource registered under path, else the file read, checked and registered.
    // Null when it cannot be read, is not a valid font file, or (with a device) its
    // textures exceed the device's limits or cannot be created. Without a device the
    // font measures but draws nothing.
    static SmartReference<FontResource> create(const char* path);

    uint32_t getType() const override { return kType; }
    const TextEngine& getEngine() const { return mEngine; }
    // The font header inside the file (byte 80).
    const uint8_t* getFontHeader() const;
    const rux::Texture* getCurveTexture() const { return mHasTextures ? &mCurve : nullptr; }
    const rux::Texture* getBandTexture() const { return mHasTextures ? &mBand : nullptr; }
    // Makes the glyph textures on the running device when the font has none (read before
    // the device started, or held across a device's end). Tried once per device: false
    // without a device or when they cannot be made.
    bool ensureTextures();
    // The device's release hook: lets go of every live font's textures and every live
    // compiled string's buffers.
    static void releaseDeviceObjects();

    ~FontResource() override;

private:
    FontResource();
    bool createTextures();

    std::string mPath;
    TextEngine mEngine;
    rux::Texture mCurve;
    rux::Texture mBand;
    bool mHasTextures = false;
    bool mTexturesRefused = false;
};

class Font {
public:
    static constexpr float kDefaultSize = 12.0f;
    static constexpr int kDefaultCacheSize = 50;

    // One compiled string: its glyph quads on the device.
    // Every live one is known: the device's end takes its buffers (and sets `released`),
    // so that none is destroyed later through the next device.
    class CompiledString : public SmartReferenceObject {
    public:
        CompiledString();
        ~CompiledString() override;

        bool released = false;
        uint32_t vertexCount = 0;
        uint32_t triangleCount = 0;
        rux::Buffer vertexBuffer;
        rux::Buffer indexBuffer;
        rux::VertexLayout vertexLayout;
        uint64_t stamp = 0;
    };

    // Compiled strings by their exact text; shared by copies of a Font.
    class SlugCache : public SmartReferenceObject {
    public:
        // Evicts the earliest insertion when full; an existing entry for text stays.
        void add(const char* text, const SmartReference<CompiledString>& compiled);
        CompiledString* find(const char* text) const;
        size_t size() const { return mEntries.size(); }

        int maxSize = kDefaultCacheSize;

    private:
        std::map<std::string, SmartReference<CompiledString>> mEntries;
    };

    Font();
    Font(const Font& other);
    Font& operator=(const Font& other);

    // Loads the font file; the colour becomes opaque white; the cache stays.
    void load(const char* path);
    bool isLoaded() const { return mFontResource.get() != nullptr; }
    FontResource* getResource() const { return mFontResource.get(); }

    void setSize(float size);
    float getSize() const { return mSize; }
    void setWrapWidth(float width);
    float getWrapWidth() const { return mWrapWidth; }
    void setColor(float r, float g, float b, float a) { mColor = vec4(r, g, b, a); }
    void setColor(const float* rgba) { mColor = vec4(rgba[0], rgba[1], rgba[2], rgba[3]); }
    void setColor(const vec4& color) { mColor = color; }
    const vec4& getColor() const { return mColor; }
    void setAlpha(float a) { mColor.w = a; }
    float getAlpha() const { return mColor.w; }
    void setMaxCacheSize(int n) { mCache->maxSize = n; }
    // A fresh cache for this Font when the shared one holds entries.
    void releaseCache();
    SlugCache* getCache() const { return mCache.get(); }
    // round(1.2 x size).
    float getLineSpacing() const;

    // Strings printed from a cache entry and strings compiled, process-wide since the
    // last reset (main thread; benchmarks read them).
    struct CacheStats {
        uint64_t hits = 0;
        uint64_t compiles = 0;
    };
    static const CacheStats& getCacheStats() { return sCacheStats; }
    static void resetCacheStats() { sCacheStats = CacheStats(); }

    // Draws text at the origin of the current model matrix (first baseline at y = 0).
    void print(const char* text) const;
    void printFormat(const char* format, ...) const QORV_PRINTF_FORMAT(2, 3);
    // Each line centred within the wrap width.
    void printCentered(const char* text) const;
    // Text geometry on the device; transform places glyphs along a single line.
    SmartReference<CompiledString> compile(const char* text, const TextEngine::GlyphTransform* transform) const;
    void render(const SmartReference<CompiledString>& compiled) const;

    // The first maxChars characters of text (all for 0xFFFFFFFF), with this size and wrap.
    void getStringBounds(float& width, float& height, const char* text, unsigned maxChars = 0xFFFFFFFFu) const;
    float getStringWidth(const char* text, unsigned maxChars = 0xFFFFFFFFu) const;
    // Widths (rounded up, as getStringWidth) of every prefix of one line of text that ends
    // on a character boundary; offsets are the prefixes' byte lengths.
    void getPrefixWidths(const char* text, std::vector<uint32_t>& offsets, std::vector<float>& widths) const;
    // text shortened in the middle with "..." to fit maxWidth; empty when even "XXX..."
    // does not fit.
    std::string createTruncatedString(const std::string& text, float maxWidth) const;
    // Turns spaces and tabs into line feeds so that no line exceeds the wrap width.
    void wrap(char* text) const;

private:
    static CacheStats sCacheStats;
    float mSize = kDefaultSize;
    float mWrapWidth = -1.0f;
    vec4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    SmartReference<FontResource> mFontResource;
    SmartReference<SlugCache> mCache;
};

}  // namespace qorv
