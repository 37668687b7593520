/*
 * Loads fonts, measures, wraps and shortens strings with them, and draws text as indexed triangles
 * through one shared shader. print() looks a string up in the font's cache; on a miss compile()
 * has the engine lay it out and puts the result in vertex and index buffers, and render() draws
 * those with the font's curve and band textures. Measuring needs only a loaded font, drawing also
 * a device. Live fonts and compiled strings register themselves in one set, through which
 * releaseDeviceObjects() frees their textures and buffers when the device goes.
 */
#include "gui/Font.h"

#include "core/AutoBuffer.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "rux/src/Context.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <set>

namespace qorv {

namespace {

using namespace rux::literals;

// Insertion stamps shared by every cache: eviction is first in, first out.
uint64_t sLRUCounter = 0;

// The text pipeline, made on the first draw (a device must exist by then). The program
// and blend state go with the device; a later device makes them again.
struct TextPipeline {
    rux::BlendState blend;
    SmartReference<ShaderResource> shader;
    bool ok = false;
};

// Null without a device, or when the device refused the pipeline (reported once a device).
TextPipeline* pipeline()
{
    if (!rux::Render::getInitialized())
        return nullptr;
    TextPipeline* pipeline = DeviceResident<TextPipeline>::get([] {
        auto made = std::make_unique<TextPipeline>();
        rux::BlendStateDesc d;
        d.blendEnable = 1;
        d.srcColor = rux::BLEND_SRC_ALPHA;
        d.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        // The target's alpha is kept: text never makes a window see-through.
        d.srcAlpha = rux::BLEND_ZERO;
        d.dstAlpha = rux::BLEND_ONE;
        made->shader =
            ShaderResource::create("data/shader/ui/slug.vert", "data/shader/ui/slug.frag", ShaderResourceDesc());
        made->ok = made->blend.create(d) && made->shader;
        if (!made->ok)
            Log::error("Font - the text shader or blend state could not be created; text is not drawn");
        return made;
    });
    // A refused pipeline stays stored with ok false, so later draws get null without building or
    // logging again.
    return pipeline->ok ? pipeline : nullptr;
}

// Fonts and compiled strings live on in controls after the registry lets go of them, so
// the device's end takes their textures and buffers itself: a later device would
// otherwise be asked to destroy objects of the one before. Main thread only.
struct LiveDeviceText {
    std::set<FontResource*> fonts;
    std::set<Font::CompiledString*> strings;
};

LiveDeviceText& liveDeviceText()
{
    static LiveDeviceText* const sLive = new LiveDeviceText;  // never destroyed: outlives every font
    return *sLive;
}

}  // namespace

// ---- FontResource ----

FontResource::FontResource() { liveDeviceText().fonts.insert(this); }

FontResource::~FontResource() { liveDeviceText().fonts.erase(this); }

// Runs as the device's release hook. Fonts are reset to "no textures, none refused", so
// ensureTextures() tries afresh on the next device. Compiled strings cannot be rebuilt in place,
// as they do not keep their text; they are marked released, which makes the cache miss and print()
// compile them again.
void FontResource::releaseDeviceObjects()
{
    LiveDeviceText& live = liveDeviceText();
    for (FontResource* font : live.fonts) {
        font->mCurve.destroy();
        font->mBand.destroy();
        font->mHasTextures = false;
        font->mTexturesRefused = false;
    }
    for (Font::CompiledString* compiled : live.strings) {
        compiled->vertexLayout.destroy();
        compiled->indexBuffer.destroy();
        compiled->vertexBuffer.destroy();
        compiled->triangleCount = 0;
        compiled->released = true;
    }
    // Only after both loops: dropping the cache's references can delete fonts, whose destructors
    // erase them from the very set the first loop walks.
    Resource::clearCache(kType);
}

bool FontResource::ensureTextures()
{
    if (mHasTextures)
        return true;
    if (mTexturesRefused || !rux::Render::getInitialized() || !mEngine.isLoaded())
        return false;
    // A refusal is remembered, so a font whose textures cannot be made does not retry and log on
    // every draw.
    mTexturesRefused = !createTextures();
    return !mTexturesRefused;
}

SmartReference<FontResource> FontResource::create(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (Resource* existing = Resource::get(path))
        if (existing->getType() == kType) {
            // A font first read before the device started only measures: once a device
            // exists it gets its glyph textures, or everything later drawn with it would
            // show no text.
            SmartReference<FontResource> font(static_cast<FontResource*>(existing));
            if (rux::Render::getInitialized() && !font->ensureTextures())
                return nullptr;
            return font;
        }
    SmartReference<FontResource> font(new FontResource());
    font->mPath = path;
    std::string error;
    if (!font->mEngine.loadFile(path, error)) {
        Log::error("FontResource::create - %s: %s", path, error.c_str());
        return nullptr;
    }
    if (rux::Render::getInitialized() && !font->ensureTextures())
        return nullptr;
    // Stored only once it is usable, so a failed load is tried again next time. Without a device
    // the font is stored with no textures, and render() has them made later.
    Resource::store(font.get(), path);
    return font;
}

bool FontResource::createTextures()
{
    const char* path = mPath.c_str();
    int32_t cw = 0, ch = 0, bw = 0, bh = 0;
    bool float32 = false;
    const uint8_t* curve = mEngine.curveTexels(cw, ch, float32);
    const uint8_t* band = mEngine.bandTexels(bw, bh);
    const uint32_t limit = rux::Render::getContext().maxTextureDimension;
    // Checked before the sizes are narrowed to 16 bits below. The casts also turn a negative size
    // into a huge one, which is refused here.
    if (uint32_t(cw) > limit || uint32_t(ch) > limit || uint32_t(bw) > limit || uint32_t(bh) > limit) {
        Log::error("FontResource::create - %s: textures exceed the device's %u texels", path, limit);
        return false;
    }
    rux::TextureDesc c;
    c.width = uint16_t(cw);
    c.height = uint16_t(ch);
    c.format = float32 ? rux::PIXEL_FORMAT_RGBA_FLOAT32 : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    c.global = false;
    c.sampler.mipFilter = 0;
    c.sampler.wrap[0] = c.sampler.wrap[1] = 0;
    // Starts as a copy, so the band texture shares the wrap, mip and global settings; only size,
    // format and the two filters differ.
    rux::TextureDesc b = c;
    b.width = uint16_t(bw);
    b.height = uint16_t(bh);
    b.format = rux::PIXEL_FORMAT_RG16_UINT;
    b.sampler.minifyFilter = b.sampler.magnifyFilter = 0;
    if (!mCurve.create(c, curve) || !mBand.create(b, band)) {
        Log::error("FontResource::create - %s: cannot create the glyph textures", path);
        return false;
    }
    mHasTextures = true;
    RenderDevice::addReleaseHook(&releaseDeviceObjects);
    return true;
}

const uint8_t* FontResource::getFontHeader() const
{
    // Points into the engine's own file data, so it must not be used after this font is gone.
    return mEngine.isLoaded() ? mEngine.fileData().data() + slug::kFontHeaderOffset : nullptr;
}

// ---- SlugCache ----

void Font::SlugCache::add(const char* text, const SmartReference<CompiledString>& compiled)
{
    if (!text || !compiled)
        return;
    const auto existing = mEntries.find(text);
    if (existing != mEntries.end()) {
        // A live entry wins over the new one and keeps its stamp, so adding a text again does not
        // make it younger.
        if (!existing->second->released)
            return;
        mEntries.erase(existing);  // compiled for a device that has gone
    }
    // Full: the entry with the lowest stamp goes, so of stamps 5, 9 and 7 it is 5. find() leaves
    // stamps alone, so frequent use does not save an entry. The empty() test keeps the scan from
    // reading begin() of an empty map when maxSize is 0.
    if (int(mEntries.size()) >= maxSize && !mEntries.empty()) {
        auto oldest = mEntries.begin();
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
            if (it->second->stamp < oldest->second->stamp)
                oldest = it;
        mEntries.erase(oldest);
    }
    compiled->stamp = sLRUCounter++;
    mEntries.emplace(text, compiled);
}

Font::CompiledString* Font::SlugCache::find(const char* text) const
{
    auto it = text ? mEntries.find(text) : mEntries.end();
    // A released entry counts as missing; add() replaces it once the text has been compiled again.
    return it == mEntries.end() || it->second->released ? nullptr : it->second.get();
}

// ---- Font ----

Font::CompiledString::CompiledString() { liveDeviceText().strings.insert(this); }

Font::CompiledString::~CompiledString() { liveDeviceText().strings.erase(this); }

Font::Font() : mCache(new SlugCache()) {}

// The copy points to the same cache object, so a string compiled through one font is a hit for the
// other.
Font::Font(const Font& other)
    : mSize(other.mSize),
      mWrapWidth(other.mWrapWidth),
      mColor(other.mColor),
      mFontResource(other.mFontResource),
      mCache(other.mCache)
{
}

Font& Font::operator=(const Font& other)
{
    if (this != &other) {
        mSize = other.mSize;
        mWrapWidth = other.mWrapWidth;
        mColor = other.mColor;
        mFontResource = other.mFontResource;
        mCache = other.mCache;
    }
    return *this;
}

void Font::load(const char* path)
{
    mFontResource = FontResource::create(path);
    mColor = vec4(1.0f, 1.0f, 1.0f, 1.0f);
}

void Font::setSize(float size)
{
    if (size == mSize)
        return;
    mSize = size;
    releaseCache();
}

void Font::setWrapWidth(float width)
{
    if (width == mWrapWidth)
        return;
    mWrapWidth = width;
    releaseCache();
}

void Font::releaseCache()
{
    if (mCache && mCache->size() > 0)
        mCache = new SlugCache();
}

// Static, so the counts run over all fonts together.
Font::CacheStats Font::sCacheStats;

float Font::getLineSpacing() const { return std::round(mSize * TextEngine::kLineSpacing); }

void Font::print(const char* text) const
{
    if (!text || !*text || !mFontResource)
        return;
    SmartReference<CompiledString> compiled(mCache->find(text));
    if (!compiled) {
        ++sCacheStats.compiles;
        compiled = compile(text, nullptr);
        mCache->add(text, compiled);
    } else {
        ++sCacheStats.hits;
    }
    render(compiled);
}

void Font::printFormat(const char* format, ...) const
{
    if (!format || !*format)
        return;
    AutoBuffer<1024, char> buffer;
    va_list args;
    va_start(args, format);
    StringFormat::formatArgs(buffer, format, args);
    va_end(args);
    print(buffer.data);
}

void Font::printCentered(const char* text) const
{
    if (!text || !*text)
        return;
    const float h = getLineSpacing();
    rux::Mat::push();
    const std::string copy = text;
    size_t start = 0;
    for (;;) {
        // find() gives npos after the last newline, and min() turns that into the end of the text,
        // which ends the loop below.
        const size_t end = std::min(copy.find('\n', start), copy.size());
        const std::string line = copy.substr(start, end - start);
        float w = 0.0f, lh = 0.0f;
        getStringBounds(w, lh, line.c_str());
        const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, std::floor((mWrapWidth - w) * 0.5f), 0, 0, 1};
        rux::Mat::push(shift);
        print(line.c_str());
        rux::Mat::pop();
        // Loaded over the current matrix instead of pushed, so the steps add up: the third line
        // sits 2h below the first. The outer push and pop undo them all.
        const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -h, 0, 1};
        float moved[16];
        rux::Mat::multiply(rux::Mat::getModel(), down, moved);
        rux::Mat::load(moved);
        if (end >= copy.size())
            break;
        start = end + 1;
    }
    rux::Mat::pop();
}

// Returns an object in every case, never null; a triangleCount of 0 tells render() that there is
// nothing to draw. The wrap width applies only without a transform.
SmartReference<Font::CompiledString> Font::compile(const char* text, const TextEngine::GlyphTransform* transform) const
{
    SmartReference<CompiledString> compiled(new CompiledString());
    if (!mFontResource || !text)
        return compiled;
    TextEngine::Geometry g;
    if (transform)
        mFontResource->getEngine().buildTransformed(text, mSize, transform, g);
    else
        mFontResource->getEngine().build(text, mSize, mWrapWidth, g);
    compiled->vertexCount = uint32_t(g.vertices.size());
    compiled->triangleCount = g.triangleCount();
    if (compiled->triangleCount == 0 || !rux::Render::getInitialized())
        return compiled;
    const bool wide = g.needs32BitIndices();
    // Indices that fit go out as 16 bits, half the size: 600 of them take 1200 bytes instead of
    // 2400. The vector is declared out here because i.data points into it until the index buffer
    // has been created.
    std::vector<uint16_t> narrow;
    if (!wide)
        narrow.assign(g.indices.begin(), g.indices.end());
    rux::BufferDesc v;
    v.size = g.vertices.size() * sizeof(TextEngine::Vertex);
    v.data = g.vertices.data();
    rux::BufferDesc i;
    i.type = rux::BUFFER_INDEX;
    i.size = wide ? g.indices.size() * 4 : narrow.size() * 2;
    i.data = wide ? static_cast<const void*>(g.indices.data()) : narrow.data();
    rux::VertexLayoutDesc layout;
    layout.add(0, rux::VERTEX_FORMAT_FLOAT4, 0);
    layout.add(1, rux::VERTEX_FORMAT_FLOAT4, 0);
    layout.add(2, rux::VERTEX_FORMAT_FLOAT4, 0);
    layout.add(3, rux::VERTEX_FORMAT_FLOAT4, 0);
    layout.add(4, rux::VERTEX_FORMAT_UCHAR4_NORMALIZED, 0);
    layout.indexFormat = wide ? rux::INDEX_FORMAT_32 : rux::INDEX_FORMAT_16;
    if (!compiled->vertexBuffer.create(v) || !compiled->indexBuffer.create(i) ||
        !compiled->vertexLayout.create(layout, &compiled->indexBuffer, &compiled->vertexBuffer)) {
        Log::error("Font::compile - cannot create the glyph buffers");
        // Makes render() skip this string rather than draw from buffers that do not exist.
        compiled->triangleCount = 0;
    }
    RenderDevice::addReleaseHook(&FontResource::releaseDeviceObjects);
    return compiled;
}

void Font::render(const SmartReference<CompiledString>& compiled) const
{
    if (!compiled || compiled->triangleCount == 0 || !mFontResource || !mFontResource->ensureTextures())
        return;
    TextPipeline* pipelineMade = pipeline();
    if (!pipelineMade || !pipelineMade->shader->finalize())
        return;
    TextPipeline& p = *pipelineMade;
    rux::Render::pushBlendState(&p.blend);
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&compiled->vertexLayout);
    rux::Render::setShader(&p.shader->getShader());
    const float* m = rux::Mat::getModelViewProj();  // column-major
    float rows[16];
    // Transposes the column-major matrix into the rows the shader parameter takes: rows[1] comes
    // from m[4], and rows[3], the x translation, from m[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m[c * 4 + r];
    rux::Render::setParam4f("slug_matrix"_sp, rows, 4);
    const rux::Rect view = rux::Render::getViewRect();
    const float viewport[2] = {float(view.width), float(view.height)};
    rux::Render::setParam2f("slug_viewport"_sp, viewport);
    // The colour is a draw parameter and not part of the compiled geometry, so changing it needs
    // no recompile.
    const float color[4] = {mColor.x, mColor.y, mColor.z, mColor.w};
    rux::Render::setParam4f("slug_color"_sp, color);
    rux::Render::setParamTex("tCurveTexture"_sp, mFontResource->getCurveTexture());
    rux::Render::setParamTex("tBandTexture"_sp, mFontResource->getBandTexture());
    rux::Render::drawIndexed(compiled->triangleCount * 3, 0);
    rux::Render::popBlendState();
    rux::Render::setVertexLayout(previous);
}

void Font::getStringBounds(float& width, float& height, const char* text, unsigned maxChars) const
{
    if (!mFontResource) {
        width = 0.0f;
        height = mSize * TextEngine::kLineSpacing;
        return;
    }
    mFontResource->getEngine().measure(text ? text : "", maxChars, mSize, mWrapWidth, width, height);
}

void Font::getPrefixWidths(const char* text, std::vector<uint32_t>& offsets, std::vector<float>& widths) const
{
    offsets.clear();
    widths.clear();
    // Keeps both lists filled and equally long without a font: "abc" gives offsets 0 to 3, the end
    // included, each with width 0. Null text gives the single offset 0.
    if (!mFontResource) {
        const size_t n = text ? std::strlen(text) : 0;
        for (size_t i = 0; i <= n; ++i)
            offsets.push_back(uint32_t(i)), widths.push_back(0.0f);
        return;
    }
    mFontResource->getEngine().prefixWidths(text ? text : "", mSize, offsets, widths);
    for (float& w : widths)
        w = std::ceil(w);
}

float Font::getStringWidth(const char* text, unsigned maxChars) const
{
    float w = 0.0f, h = 0.0f;
    getStringBounds(w, h, text, maxChars);
    return w;
}

namespace {

// The start of the UTF-8 character that holds byte i.
size_t characterStart(const std::string& s, size_t i)
{
    // UTF-8 continuation bytes have the top bits 10. In a string with bytes 61 C3 A9, index 2
    // steps back to 1, where the two-byte character starts.
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

}  // namespace

// Shortens text to maxWidth by putting "..." in its middle. If each letter is 10 wide and the dots
// 30, "ABCDEFGHIJ" at maxWidth 70 loses F, E, G, D, H and C in turn until 40 is left, and the
// result is "AB...IJ". Text that fits comes back unchanged; with less room than three X and the
// dots the result is empty.
std::string Font::createTruncatedString(const std::string& text, float maxWidth) const
{
    if (maxWidth <= 0.0f)
        return std::string();
    const auto width = [this](const std::string& s) { return std::ceil(getStringWidth(s.c_str())); };
    if (maxWidth >= width(text))
        return text;
    const float dots = getStringWidth("...");
    if (maxWidth < getStringWidth("XXX") + dots)
        return std::string();
    // Whole UTF-8 characters leave from the middle.
    std::string s = text;
    while (!s.empty() && width(s) > maxWidth - dots) {
        const size_t middle = characterStart(s, s.size() / 2);
        s.erase(middle, TextEngine::nextCharacter(s.c_str(), s.size(), middle) - middle);
    }
    // The dots go in at the middle, rounded up and then moved on past continuation bytes so they
    // do not split a character. A space right behind them is dropped: "AB C" becomes "AB...C".
    size_t p = (s.size() + 1) / 2;
    while (p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80)
        ++p;
    if (p < s.size() && s[p] == ' ')
        s.erase(p, 1);
    s.insert(p, "...");
    return s;
}

// Breaks lines in place by turning blanks into newlines, so the text keeps its length and needs no
// extra room. line is the running width, candidate the last blank that could become a break, and
// beforeCandidate the width up to that blank.
void Font::wrap(char* text) const
{
    if (mWrapWidth <= 0.0f || !text)
        return;
    const size_t length = std::strlen(text);
    float line = 0.0f;
    float beforeCandidate = 0.0f;
    char* candidate = nullptr;
    for (size_t i = 0; i < length;) {
        char* c = text + i;
        float w = 0.0f, h = 0.0f;
        getStringBounds(w, h, c, 1);
        if (*c == '\t')
            line = line + 2.0f - std::fmod(line, 2.0f);
        if (*c == '\n') {
            line = 0.0f;
            candidate = nullptr;
        }
        if (*c == ' ' || *c == '\t') {
            candidate = c;
            beforeCandidate = line;
        }
        line += w;
        // With characters 10 wide and a wrap width of 50, "ab cd" reaches 50 at d: the blank,
        // noted at 20, becomes the newline and line drops to 30. Clearing candidate stops the same
        // blank from being used twice. A word with no blank before it on its line is not broken.
        if (line >= mWrapWidth && candidate) {
            *candidate = '\n';
            candidate = nullptr;
            line -= beforeCandidate;
        }
        // Steps by whole characters, so the measuring above does not start inside a multi-byte
        // one.
        i = TextEngine::nextCharacter(text, length, i);
    }
}

}  // namespace qorv
