#include "gui/GUIDraw.h"

#include "core/Log.h"
#include "gui/Control.h"

#include <cstdio>
#include <map>
#include <vector>

namespace qorv {

namespace {

struct DrawState {
    float pixelRatio = 1.0f;
    std::map<std::string, SmartReference<GUITexture>> textures;
    std::vector<GUIRect> clips;
};

DrawState& state()
{
    static DrawState sState;
    return sState;
}

// Width and height from a TGA header (18 bytes; sizes at offsets 12 and 14, little
// endian). Other formats keep size 0 until the toolkit's image loading arrives.
bool readImageSize(const std::string& path, uint32_t& width, uint32_t& height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char header[18];
    const bool ok = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (!ok)
        return false;
    width = uint32_t(header[12]) | uint32_t(header[13]) << 8;
    height = uint32_t(header[14]) | uint32_t(header[15]) << 8;
    return true;
}

bool safeName(const char* name)
{
    if (!name || !*name || name[0] == '.')
        return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || (unsigned char)*c < 32)
            return false;
    return true;
}

}  // namespace

SmartReference<GUITexture> GUIDraw::createTexture(const char* name, int, bool)
{
    if (!safeName(name)) {
        Log::error("GUIDraw::createTexture - invalid image name");
        return nullptr;
    }
    SmartReference<GUITexture>& slot = state().textures[name];
    if (slot)
        return slot;
    slot = new GUITexture();
    slot->name = name;
    if (!readImageSize(std::string("data/gui/") + name, slot->width, slot->height))
        Log::warning("GUIDraw::createTexture - cannot read data/gui/%s", name);
    return slot;
}

SmartReference<GUITexture> GUIDraw::createIcon(const char* name) { return createTexture(name, 0, true); }

void GUIDraw::setTextureSize(const char* name, uint32_t width, uint32_t height, bool doubleResolution)
{
    if (!safeName(name))
        return;
    SmartReference<GUITexture>& slot = state().textures[name];
    if (!slot) {
        slot = new GUITexture();
        slot->name = name;
    }
    slot->width = width;
    slot->height = height;
    slot->doubleResolution = doubleResolution;
}

void GUIDraw::setPixelRatio(float pixelsPerPoint) { state().pixelRatio = pixelsPerPoint > 0.0f ? pixelsPerPoint : 1.0f; }
float GUIDraw::getPixelRatio() { return state().pixelRatio; }

void GUIDraw::destroy()
{
    state().textures.clear();
    state().clips.clear();
}

void GUIDraw::drawFrameRect(const GUITexture*, const GUIRect&, float, float) {}
void GUIDraw::pushClip(const GUIRect& rect) { state().clips.push_back(rect); }

void GUIDraw::popClip()
{
    if (!state().clips.empty())
        state().clips.pop_back();
}

void GUIDraw::drawText(const char*, float, float) {}

}  // namespace qorv
