/*
 * Decides how the layers of a material are blended: not at all, by mask textures, by vertex colour
 * or by one height map. Layer 0 is the base and has no settings, so layer n uses settings n - 1
 * throughout. The factory at the end makes the compositor for a mode, and modes with settings copy
 * them from the previous one. Text is read by fromString and completed by finalize; then
 * bindParams fills one parameter block per layer, and bindRenderToTexture gives the same values
 * for drawing a layer's blend source. Edited values go out through the change callback, while a
 * new structure also asks for a rebuild.
 */
#include "material/MaterialLayerCompositor.h"

#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "render/Binder.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <climits>
#include <cstring>

namespace qorv {

namespace {

// The position in the list is the stored channel number, which channelMask uses as an index, so
// the order must stay R, G, B, A. The null ends the list.
const char* const kLayerChannels[] = {"R", "G", "B", "A", nullptr};
const char* const kUVChannels[] = {"UV 1", "UV 2", nullptr};

// Reads one token of a compositor block: up to "=", a line end or the end, trimmed.
bool nextToken(StringParse& parse, std::string& token)
{
    // Ends the readers' loops when the text stops before its closing keyword.
    if (parseAtEnd(parse))
        return false;
    parse.readLine(token, '=');
    return !parse.fail();
}

// Used as value * contrast + term, this turns contrast around 0.5 and not around 0. Contrast 2
// with brightness 0 gives -0.5, so 0.5 stays 0.5 and 0.75 becomes 1. Contrast 1 leaves just the
// brightness.
float brightnessTerm(float contrast, float brightness) { return (1.0f - contrast) * 0.5f + brightness; }

}  // namespace

// ---------------------------------------------------------------- parameter blocks

namespace {

// The argument's type picks the overload and so the bits written: 1u and 1.0f differ in the block.
// A plain int literal would fit both equally and not compile, hence the suffixes at the calls.
// Copying bytes also works at offsets with no alignment.
void put(uint8_t* block, size_t offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }
void put(uint8_t* block, size_t offset, float v) { std::memcpy(block + offset, &v, 4); }

// Reserves a zeroed block of `size` bytes as the pending record.
uint8_t* reserveBlock(Binder& binder, uint32_t size)
{
    uint8_t* block = binder.reserve(size);
    binder.pending = size;
    return block;
}

// Zero stands for no texture; the base layers' blocks hold the same value.
uint32_t bindLayerTexture(Binder& binder, TextureResource* texture, int channel)
{
    return texture ? binder.bindResource(&texture->getTexture(), channel) : 0;
}

}  // namespace

// ---------------------------------------------------------------- base

MaterialLayerCompositor::LayerSettings::LayerSettings(MaterialLayerCompositor* compositor)
{
    // A plain pointer is captured, so settings that someone holds on to must not have their fields
    // changed after the compositor is gone.
    fields.onChange = [compositor] { compositor->onFieldChange(); };
}

void MaterialLayerCompositor::LayerSettings::addBrightnessContrastFields()
{
    // The names given here are also the keys in saved text: readSettings looks fields up by them,
    // so a renamed field no longer finds its old values.
    fields.add(new MatFieldFloat("Brightness", brightness, "material_resource_compositor_brightness", -1.0f, 1.0f,
                                 3.321928f),
               true, false, true, false, true);
    fields.add(new MatFieldFloat("Contrast", contrast, "material_resource_compositor_contrast", 0.0f, 2.0f, 1.0f), true,
               false, true, false, true);
}

MaterialLayerCompositor::MaterialLayerCompositor(Function<void()> rebuild, Function<void()> change,
                                                 Function<void(Control*, MatFieldEnum*)> preview)
    : onRebuild(std::move(rebuild)), onChange(std::move(change)), previewInViewport(std::move(preview))
{
    // Fields of the compositor itself take the same route as those of a layer: onFieldChange, then
    // the change callback.
    fields.onChange = [this] { onFieldChange(); };
}

namespace {
SmartReference<TextureResource> sWhite;
}  // namespace

// Gives the shared white texture that stands in where a layer has no blend texture. It can be
// null, so callers must check before drawing. While the device is not up nothing is stored, and a
// later call tries again.
SmartReference<TextureResource> MaterialLayerCompositor::whiteTexture()
{
    // Loaded on first use once the device is up; without a device there is none.
    if (!sWhite && RenderDevice::isBooted()) {
        SmartReference<Resource> loaded =
            TextureResource::create("data/texture/white.tga", defaultCompositorTextureDesc(), 0, true);
        sWhite = static_cast<TextureResource*>(loaded.get());
        // Kept for the process, so let go with the device.
        RenderDevice::addReleaseHook(&MaterialLayerCompositor::releaseRenderToTextureShader);
    }
    return sWhite;
}

// These are the words that toString writes as the first line of each mode. Their order must follow
// MaterialLayeringMode, since the mode is the index; a value of 4 or more reads as "None".
const char* MaterialLayerCompositor::modeWord(MaterialLayeringMode mode)
{
    static const char* const words[] = {"None", "Mask", "VertexColor", "Height"};
    return mode < 4 ? words[mode] : "None";
}

// An edited value changes no structure, so no rebuild is asked for.
void MaterialLayerCompositor::onFieldChange() { fireChange(); }

void MaterialLayerCompositor::onPreviewTextureInViewport(Control* control, void* compositor)
{
    // The cast back checks nothing: the caller must pass a pointer that was a
    // MaterialLayerCompositor* before it became void*.
    auto* self = static_cast<MaterialLayerCompositor*>(compositor);
    if (self->previewInViewport)
        self->previewInViewport(control, self->getPreviewChannel());
}

void MaterialLayerCompositor::fireRebuild() const
{
    if (onRebuild)
        onRebuild();
}

void MaterialLayerCompositor::fireChange() const
{
    if (onChange)
        onChange();
}

// Adds one subroutine and one define for the mode. Both tables are indexed by the mode without a
// range check, so a new mode needs an entry in each, in the same order as in modeWord.
void MaterialLayerCompositor::build(MaterialPass, ShaderResourceDesc& desc) const
{
    static const char* const subroutines[] = {"compositor/null", "compositor/mask", "compositor/vertexColor",
                                              "compositor/height"};
    static const char* const defines[] = {"MATERIAL_LAYERING_MODE_NONE", "MATERIAL_LAYERING_MODE_MASK",
                                          "MATERIAL_LAYERING_MODE_VERTEX_COLOR", "MATERIAL_LAYERING_MODE_HEIGHT"};
    const uint32_t mode = getCompositionMode();
    ShaderResourceDesc::Subroutine entry;
    entry.name = subroutines[mode];
    desc.subroutines.push_back(entry);
    desc.defines.emplace_back(defines[mode]);
}

// Copies the previous compositor's settings into settings of this one's own kind. The derived
// constructors call it, since newSettings is virtual and would not reach the derived version from
// the base constructor. The layer count just reserves room: how many settings there are follows
// from the previous compositor.
void MaterialLayerCompositor::takeOver(const MaterialLayerCompositor* previous, uint32_t layerCount)
{
    mSettings.reserve(layerCount > 0 ? layerCount - 1 : 0);
    if (!previous)
        return;
    for (uint32_t s = 0; s < previous->getSettingCount(); ++s) {
        SmartReference<LayerSettings> settings = newSettings();
        // Settings are counted from 0 but looked up by layer, hence s + 1. When there are none to
        // copy, the new ones keep their defaults.
        if (LayerSettings* old = previous->getLayerSettings(s + 1))
            settings->fields.copy(old->fields);
        mSettings.push_back(settings);
    }
}

void MaterialLayerCompositor::addLayer(uint32_t layer)
{
    if (layer == 0)
        return;
    // A layer past the end is appended: with two settings, layer 5 gives min(4, 2) = 2.
    const size_t at = std::min<size_t>(layer - 1, mSettings.size());
    mSettings.insert(mSettings.begin() + std::ptrdiff_t(at), newSettings());
}

void MaterialLayerCompositor::duplicateLayer(uint32_t source, uint32_t target)
{
    if (target == 0)
        return;
    SmartReference<LayerSettings> settings = newSettings();
    // A source without settings gives a copy with default values.
    if (LayerSettings* from = getLayerSettings(source))
        settings->fields.copy(from->fields);
    const size_t at = std::min<size_t>(target - 1, mSettings.size());
    mSettings.insert(mSettings.begin() + std::ptrdiff_t(at), settings);
}

// The target counts after the removal. With settings A, B, C for layers 1 to 3, moving 1 to 3
// first leaves B, C and then inserts at 2, giving B, C, A. Moves from or to the base layer do
// nothing.
void MaterialLayerCompositor::moveLayer(uint32_t from, uint32_t to)
{
    if (from == 0 || to == 0 || from - 1 >= mSettings.size())
        return;
    // This reference keeps the settings alive while they are out of the list.
    SmartReference<LayerSettings> settings = mSettings[from - 1];
    mSettings.erase(mSettings.begin() + std::ptrdiff_t(from - 1));
    const size_t at = std::min<size_t>(to - 1, mSettings.size());
    mSettings.insert(mSettings.begin() + std::ptrdiff_t(at), settings);
}

void MaterialLayerCompositor::removeLayer(uint32_t layer)
{
    if (layer >= 1 && layer - 1 < mSettings.size())
        mSettings.erase(mSettings.begin() + std::ptrdiff_t(layer - 1));
}

// Brings the list to one entry per layer above the base: 3 layers need 2. The loop comes first
// because resize alone would fill up with null references; after it, resize can only shorten.
void MaterialLayerCompositor::matchSettingCount(uint32_t layerCount)
{
    const size_t want = layerCount > 0 ? layerCount - 1 : 0;
    while (mSettings.size() < want)
        mSettings.push_back(newSettings());
    mSettings.resize(want);
}

SmartReference<TextureResource> MaterialLayerCompositor::getRenderToTextureResource(uint32_t) const
{
    return whiteTexture();
}

// The mask and height versions start from this result and then put in their own texture and
// channel mask.
MaterialRenderToTextureInputs MaterialLayerCompositor::bindRenderToTexture(uint32_t layer) const
{
    MaterialRenderToTextureInputs in;
    in.texture = whiteTexture();
    const uint32_t s = layer - 1;
    const float c = getContrast(s);
    in.contrastBrightness[0] = c;
    // The same pair as in bindParams, so the drawn image follows the values the material uses.
    in.contrastBrightness[1] = brightnessTerm(c, getBrightness(s));
    in.hasContrastBrightness = true;
    return in;
}

namespace {
SmartReference<ShaderResource> sRenderToTexture;
}  // namespace

// Lets go of both shared objects, whichever of them registered the hook. They are static and would
// otherwise outlive the device. Both are made again when next asked for.
void MaterialLayerCompositor::releaseRenderToTextureShader()
{
    sRenderToTexture = nullptr;
    sWhite = nullptr;
}

// Made on first use and then shared by the compositors. Null means the shader could not be created
// or finalized, so callers must test for it.
rux::Shader* MaterialLayerCompositor::getRenderToTextureShader()
{
    SmartReference<ShaderResource>& shader = sRenderToTexture;
    if (!shader) {
        ShaderResourceDesc desc;
        shader = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert",
                                        "data/shader/mat/compositor/renderToTexture.frag", desc);
        if (!shader)
            return nullptr;
        RenderDevice::addReleaseHook(&MaterialLayerCompositor::releaseRenderToTextureShader);
    }
    return shader->finalize() ? &shader->getShader() : nullptr;
}

// Draws the layer's blend source into whatever target is set: target and viewport are the caller's
// to choose. It returns false, with nothing drawn, when the shader or the texture is not there.
bool MaterialLayerCompositor::drawRenderToTexture(uint32_t layer) const
{
    using namespace rux::literals;
    rux::Shader* shader = getRenderToTextureShader();
    const MaterialRenderToTextureInputs in = bindRenderToTexture(layer);
    if (!shader || !in.texture)
        return false;
    // The parameter takes four floats, so the pair is filled up with zeros.
    const float pair[4] = {in.contrastBrightness[0], in.contrastBrightness[1], 0.0f, 0.0f};
    rux::Render::setShader(shader);
    rux::Render::setParamTex("tBlend"_sp, &in.texture->getTexture());
    rux::Render::setParam4f("uChannelMask"_sp, in.channelMask);
    rux::Render::setParam4f("uContrastBrightness"_sp, pair);
    // No vertex layout is set, so the three vertices carry no data and the vertex shader has to
    // make their positions itself.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    return true;
}

// Sets a 1 at the channel to read, so that a dot product with the texel picks it out: channel 2 of
// an RGBA8 texture gives (0, 0, 1, 0). A null texture is treated as RGBA8.
void MaterialLayerCompositor::channelMask(const TextureResource* texture, int channel, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const uint8_t format = texture ? texture->getDesc().format : uint8_t(rux::PIXEL_FORMAT_RGBA8);
    const bool oneChannel = format == rux::PIXEL_FORMAT_R8 || format == rux::PIXEL_FORMAT_R16 ||
                            format == rux::PIXEL_FORMAT_R_FLOAT16 || format == rux::PIXEL_FORMAT_R_FLOAT32;
    if (oneChannel) {
        // A one-channel texture has its data in red, so G and B are turned to red as well: channel
        // 2 gives (1, 0, 0, 0). Alpha stays alpha.
        out[channel == 3 ? 3 : 0] = 1.0f;
    } else if (channel >= 0 && channel <= 3) {
        out[channel] = 1.0f;
    } else {
        // A channel outside 0 to 3 gives -1 in the first place, which no valid channel does.
        out[0] = -1.0f;
    }
}

// The blocks carry no layer number. Their order ties them to the layers, the first one belonging
// to layer 1.
void MaterialLayerCompositor::writeSettings(StringParse& parse, Serializer::Hint hint) const
{
    parse << "@LayerSettings\n";
    for (const auto& settings : mSettings) {
        parse << "    @Settings\n";
        settings->fields.toString(parse, hint);
        parse << "    @SettingsEnd\n";
    }
    parse << "@LayerSettingsEnd\n";
}

// Reads up to "@LayerSettingsEnd" or the end of the text. The warning is a format string and must
// have exactly one %s, for the token.
void MaterialLayerCompositor::readSettings(StringParse& parse, const char* warning)
{
    std::string token;
    size_t k = 0;
    while (nextToken(parse, token)) {
        if (token == "@LayerSettingsEnd")
            return;
        if (token.empty())
            continue;
        if (token != "@Settings") {
            // The rest of the line is read as the next token (and warned about too).
            Log::warning(warning, token.c_str());
            continue;
        }
        SmartReference<LayerSettings> settings = newSettings();
        mSettings.push_back(settings);
        // Blocks are matched by position: the first one fills settings 0, also when settings were
        // there before the read.
        LayerSettings* target = mSettings[std::min(k, mSettings.size() - 1)].get();
        ++k;
        while (nextToken(parse, token)) {
            if (token == "@SettingsEnd")
                break;
            if (token.empty())
                continue;
            // The token is the part before "=", so the value is still unread and goes to the
            // field.
            if (MatField* field = target->fields.get(token.c_str())) {
                field->readValue(parse, 0);
            } else {
                Log::warning(warning, token.c_str());
                // Drops the value too, or it would be taken for the next field's name.
                parse.skipLine();
            }
        }
    }
}

// ---------------------------------------------------------------- None

void NullMaterialLayerCompositor::toString(StringParse& parse, Serializer::Hint) const { parse << "None\n"; }

void NullMaterialLayerCompositor::fromString(StringParse& parse)
{
    std::string token;
    // There are no values to read, but the block must be used up to "@End" so that whoever parses
    // on starts behind it.
    while (nextToken(parse, token))
        if (token == "@End")
            break;
    fireRebuild();
}

// Does not build on the base version: with no settings there is no contrast or brightness to fill
// in.
MaterialRenderToTextureInputs NullMaterialLayerCompositor::bindRenderToTexture(uint32_t) const
{
    MaterialRenderToTextureInputs in;
    in.texture = whiteTexture();
    return in;
}

// ---------------------------------------------------------------- Height

namespace {

// Holds contrast and brightness alone, because the height map and its channel are shared by the
// layers and belong to the compositor.
class HeightLayerSettings : public MaterialLayerCompositor::LayerSettings {
public:
    explicit HeightLayerSettings(MaterialLayerCompositor* c) : LayerSettings(c) { addBrightnessContrastFields(); }
};

}  // namespace

HeightMaterialLayerCompositor::HeightMaterialLayerCompositor(Function<void()> rebuild, Function<void()> change,
                                                             Function<void(Control*, MatFieldEnum*)> preview,
                                                             const MaterialLayerCompositor* previous,
                                                             uint32_t layerCount)
    : MaterialLayerCompositor(std::move(rebuild), std::move(change), std::move(preview))
{
    fields.add(new MatFieldTexture("Height Map", heightMap, "material_resource_height_compositor_height",
                                   defaultCompositorTextureDesc(), 5, false),
               false, false, true, false, true);
    fields.add(new MatFieldEnum("Channel", heightChannel, kLayerChannels,
                                "material_resource_height_compositor_channel_selection"),
               true, false, true, false, true);
    takeOver(previous, layerCount);
}

SmartReference<MaterialLayerCompositor::LayerSettings> HeightMaterialLayerCompositor::newSettings()
{
    return new HeightLayerSettings(this);
}

void HeightMaterialLayerCompositor::placeGUI(AutoWindow* window) { fields.placeFieldsGUI(window, true); }

void HeightMaterialLayerCompositor::placeRowGUI(AutoWindow* window, uint32_t layer)
{
    // A layer without settings, such as the base, places nothing.
    if (LayerSettings* s = getLayerSettings(layer))
        s->fields.placeFieldsGUI(window, true);
}

// Writes no "@End", although fromString stops at one: closing the block is left to the caller.
void HeightMaterialLayerCompositor::toString(StringParse& parse, Serializer::Hint hint) const
{
    parse << "Height\n";
    writeSettings(parse, hint);
    fields.toString(parse, hint);
}

void HeightMaterialLayerCompositor::fromString(StringParse& parse)
{
    std::string token;
    while (nextToken(parse, token)) {
        if (token == "@End")
            break;
        // Other tokens are dropped without a warning. What follows their "=" then comes up as the
        // next token and is looked up in turn.
        if (token == "@LayerSettings")
            readSettings(parse, "Unknown token '%s' found in Material file while populating height compositor settings");
        else if (MatField* field = fields.get(token.c_str()))
            field->readValue(parse, 0);
    }
    fireRebuild();
    fireChange();
}

void HeightMaterialLayerCompositor::finalize(uint32_t layerCount)
{
    // Text without a settings block leaves the list empty, so each layer above the base gets
    // defaults here: 3 layers give 2 entries. A list that has entries is left as it is.
    if (mSettings.empty())
        for (uint32_t i = 1; i < layerCount; ++i)
            mSettings.push_back(newSettings());
    // Second half of reading a field: readValue took in the text earlier.
    for (const auto& field : fields.fields())
        field->readFinalize(0);
}

void HeightMaterialLayerCompositor::bindParams(Binder& binder, uint32_t layer) const
{
    // Sixteen bytes: the settings count, the texture binding, contrast and the brightness term,
    // four each. The shader reads them by position, so the offsets here and its layout must change
    // together.
    uint8_t* block = reserveBlock(binder, 16);
    put(block, 0, getSettingCount());
    if (layer == 0) {
        // Neutral values for the base layer: no texture, times 1, plus 0.
        put(block, 4, 0u);
        put(block, 8, 1.0f);
        put(block, 12, 0.0f);
        return;
    }
    const float c = getContrast(layer - 1);
    // Each layer binds the same height map; just contrast and brightness differ between them.
    put(block, 4, bindLayerTexture(binder, heightMap.get(), heightChannel));
    put(block, 8, c);
    put(block, 12, brightnessTerm(c, getBrightness(layer - 1)));
}

SmartReference<TextureResource> HeightMaterialLayerCompositor::getRenderToTextureResource(uint32_t) const
{
    return heightMap ? heightMap : whiteTexture();
}

MaterialRenderToTextureInputs HeightMaterialLayerCompositor::bindRenderToTexture(uint32_t layer) const
{
    MaterialRenderToTextureInputs in = MaterialLayerCompositor::bindRenderToTexture(layer);
    in.texture = heightMap ? heightMap : whiteTexture();
    // Must follow the choice of texture, since the mask depends on that texture's format.
    channelMask(in.texture.get(), heightChannel, in.channelMask);
    return in;
}

MatFieldEnum* HeightMaterialLayerCompositor::getPreviewChannel() const
{
    // Found by its name, so this must stay the same as in the constructor.
    return fields.getAs<MatFieldEnum>("Channel", MatField::kEnum);
}

// ---------------------------------------------------------------- VertexColor

VertexColorMaterialLayerCompositor::VertexColorLayerSettings::VertexColorLayerSettings(MaterialLayerCompositor* c)
    : LayerSettings(c)
{
    // Here each layer picks its own channel, where the height mode has one for the whole
    // compositor.
    fields.add(new MatFieldEnum("Channel", channel, kLayerChannels, "material_resource_compositor_channel_selection"), true,
               false, true, false, true);
    addBrightnessContrastFields();
}

VertexColorMaterialLayerCompositor::VertexColorMaterialLayerCompositor(Function<void()> rebuild,
                                                                       Function<void()> change,
                                                                       Function<void(Control*, MatFieldEnum*)> preview,
                                                                       const MaterialLayerCompositor* previous,
                                                                       uint32_t layerCount)
    : MaterialLayerCompositor(std::move(rebuild), std::move(change), std::move(preview))
{
    // This mode adds no fields of its own to the compositor; what it stores is per layer.
    takeOver(previous, layerCount);
}

SmartReference<MaterialLayerCompositor::LayerSettings> VertexColorMaterialLayerCompositor::newSettings()
{
    return new VertexColorLayerSettings(this);
}

void VertexColorMaterialLayerCompositor::placeRowGUI(AutoWindow* window, uint32_t layer)
{
    if (LayerSettings* s = getLayerSettings(layer)) {
        window->addStretchSpace();
        s->fields.placeFieldsGUI(window, true);
    }
}

void VertexColorMaterialLayerCompositor::toString(StringParse& parse, Serializer::Hint hint) const
{
    parse << "VertexColor\n";
    writeSettings(parse, hint);
}

void VertexColorMaterialLayerCompositor::fromString(StringParse& parse)
{
    std::string token;
    while (nextToken(parse, token)) {
        if (token == "@End")
            break;
        if (token == "@LayerSettings")
            readSettings(parse,
                         "Unknown token '%s' found in Material file while populating vertex color compositor settings");
    }
    fireRebuild();
    fireChange();
}

void VertexColorMaterialLayerCompositor::bindParams(Binder& binder, uint32_t layer) const
{
    // The base layer's block is reserved (zeroed) and left so.
    uint8_t* block = reserveBlock(binder, 12);
    if (layer == 0)
        return;
    const float c = getContrast(layer - 1);
    // Twelve bytes: the channel number, contrast and the brightness term. No texture is bound, as
    // the blend value comes from the vertex colour.
    put(block, 0, uint32_t(getChannel(layer - 1)));
    put(block, 4, c);
    put(block, 8, brightnessTerm(c, getBrightness(layer - 1)));
}

int VertexColorMaterialLayerCompositor::getChannel(uint32_t s) const
{
    // Settings past the end read as channel 0, red. The cast holds because newSettings makes this
    // kind and takeOver copies field values, not the old objects.
    return s < mSettings.size() ? static_cast<VertexColorLayerSettings*>(mSettings[s].get())->channel : 0;
}

// ---------------------------------------------------------------- Mask

MaskMaterialLayerCompositor::MaskLayerSettings::MaskLayerSettings(MaskMaterialLayerCompositor* compositor)
    : LayerSettings(compositor)
{
    // The list shown has "None" at position 0, so positions are one above mask indices: maskIndex
    // -1 is position 0 and maskIndex 2 is position 3. The setter turns 0 and below back into -1.
    auto getter = [this] { return maskIndex + 1; };
    auto setter = [this](int v) { maskIndex = v > 0 ? v - 1 : -1; };
    // Text holds the mask index, not the position: "2" becomes position 3, which the setter stores
    // as 2. Unreadable text leaves the position as it was. The upper limit also keeps the + 1 from
    // overflowing an int.
    auto reader = [](int& position, StringParse& parse) {
        uint32_t a = 0;
        if (!(parse >> a))
            return;
        // Minus one (or its unsigned form) is none; anything past int range is none too.
        position = a == 0xffffffffu || a >= uint32_t(INT_MAX) ? -1 : int(a) + 1;
    };
    // The reverse of the reader: position 3 is written as 2, and none as 4294967295, the unsigned
    // form of -1 that the reader accepts.
    auto writer = [](int position, StringParse& parse) {
        if (position > 0)
            parse << (position - 1);
        else
            parse << 4294967295u;
    };
    // Starts with "None" as its sole choice; updateMaskIndexFields puts in the masks' names later.
    fields.add(new MatFieldDynamicEnum("MaskIndex", getter, setter, {"None"},
                                       "material_resource_mask_compositor_mask_selection", reader, writer),
               false, false, true, true, true, [](const std::string&) { return std::string("Mask"); });
    fields.add(new MatFieldEnum("Channel", channel, kLayerChannels, "material_resource_compositor_channel_selection"), false,
               false, true, true, true);
    fields.add(new MatFieldEnum("UVChannel", uvChannel, kUVChannels, "material_resource_mask_compositor_uv_selection"),
               true, true, true, false, true);
    addBrightnessContrastFields();
}

MaskMaterialLayerCompositor::MaskMaterialLayerCompositor(Function<void()> rebuild, Function<void()> change,
                                                         Function<void(Control*, MatFieldEnum*)> preview,
                                                         const MaterialLayerCompositor* previous, uint32_t layerCount)
    : MaterialLayerCompositor(std::move(rebuild), std::move(change), std::move(preview))
{
    // The order counts: the first mask is made, then the settings are taken over, and last the
    // names go into the settings' lists. The update inside addMask comes too early for that, as
    // there are no settings yet.
    addMask();
    takeOver(previous, layerCount);
    updateMaskIndexFields();
}

// New settings know just "None", so whatever adds them must call updateMaskIndexFields afterwards.
// That is why addLayer, duplicateLayer and matchSettingCount are overridden here while moveLayer
// and removeLayer are not.
SmartReference<MaterialLayerCompositor::LayerSettings> MaskMaterialLayerCompositor::newSettings()
{
    return new MaskLayerSettings(this);
}

// Null past the end. The getters below then answer with no mask (-1), channel 0 and the first UV
// set.
MaskMaterialLayerCompositor::MaskLayerSettings* MaskMaterialLayerCompositor::getMaskSettings(uint32_t s) const
{
    return s < mSettings.size() ? static_cast<MaskLayerSettings*>(mSettings[s].get()) : nullptr;
}

int MaskMaterialLayerCompositor::getMaskIndex(uint32_t s) const
{
    const MaskLayerSettings* m = getMaskSettings(s);
    return m ? m->maskIndex : -1;
}

int MaskMaterialLayerCompositor::getChannel(uint32_t s) const
{
    const MaskLayerSettings* m = getMaskSettings(s);
    return m ? m->channel : 0;
}

int MaskMaterialLayerCompositor::getUVChannel(uint32_t s) const
{
    const MaskLayerSettings* m = getMaskSettings(s);
    return m ? m->uvChannel : 0;
}

std::string MaskMaterialLayerCompositor::getMaskName(size_t index) const
{
    const MatField* field = fields.get(index);
    return field ? field->name : std::string();
}

TextureResource* MaskMaterialLayerCompositor::getMaskTexture(size_t index) const
{
    if (index >= fields.getCount())
        return nullptr;
    // The cast holds because the fields of this compositor are added in addMaskWithName, as
    // textures. A field and its entry in mMasks share one index.
    return static_cast<const MatFieldTexture*>(fields.get(index))->value.get();
}

TextureResource* MaskMaterialLayerCompositor::chosenMask(uint32_t s) const
{
    const int index = getMaskIndex(s);
    // Null for none (-1), for an index past the masks and for a mask with no texture set. The sign
    // is tested before the cast to size_t, which would make -1 huge.
    return index >= 0 && size_t(index) < mMasks.size() ? getMaskTexture(size_t(index)) : nullptr;
}

namespace {

// Cuts off the length of "Mask ": "Mask 12" gives "12". A name shorter than five characters stays
// whole.
std::string maskKey(const std::string& name) { return name.size() >= 5 ? name.substr(5) : name; }

}  // namespace

// Takes the lowest free number: with "Mask 1" and "Mask 3" there, it gives "Mask 2". Since n masks
// can't use up n + 1 names, the loop finds one.
std::string MaskMaterialLayerCompositor::findFirstFreeMaskName() const
{
    for (size_t n = 1; n <= fields.getCount() + 1; ++n) {
        const std::string name = "Mask " + std::to_string(n);
        bool taken = false;
        for (const auto& field : fields.fields())
            taken = taken || field->label() == name;
        if (!taken)
            return name;
    }
    return "Mask " + std::to_string(fields.getCount() + 1);
}

// Keeps the masks sorted and returns the place of the new one. Settings are not adjusted here:
// callers that add to masks in use must shift the indices, as addMask does.
unsigned MaskMaterialLayerCompositor::addMaskWithName(const char* name)
{
    const std::string key = maskKey(name ? name : "");
    size_t index = 0;
    for (; index < fields.getCount(); ++index) {
        const std::string other = maskKey(fields.get(index)->name);
        // Shorter keys come first, so numbers sort by value: "2" goes before "10", which plain
        // text order would turn round. A mask with an equal key goes behind the one there.
        if (other.size() > key.size() || (other.size() == key.size() && other > key))
            break;
    }
    // The field works on this entry by reference, so mMasks must be a container whose entries stay
    // in place when others are inserted or erased.
    auto entry = mMasks.insert(std::next(mMasks.begin(), std::ptrdiff_t(index)), nullptr);
    SmartReference<MatFieldTexture> field(new MatFieldTexture(name ? name : "", *entry,
                                                              "material_resource_mask_compositor_mask",
                                                              defaultCompositorTextureDesc(), 5, false));
    fields.addAtIndex(field, index, false, true, false, false, true);
    return unsigned(index);
}

// Fires no callbacks, as the constructor uses it too; the "Add Mask" button fires them itself.
void MaskMaterialLayerCompositor::addMask()
{
    const unsigned i = addMaskWithName(findFirstFreeMaskName().c_str());
    for (const auto& settings : mSettings) {
        auto* m = static_cast<MaskLayerSettings*>(settings.get());
        // Masks at or behind the new one moved up. With "Mask 1" and "Mask 3", a new "Mask 2" gets
        // index 1, and settings that held 1 now hold 2, still "Mask 3".
        if (m->maskIndex != -1 && m->maskIndex >= int(i))
            ++m->maskIndex;
    }
    updateMaskIndexFields();
}

void MaskMaterialLayerCompositor::removeMask(unsigned index)
{
    if (index >= mMasks.size())
        return;
    // The field goes first because it refers to the entry erased next.
    fields.remove(index);
    mMasks.erase(std::next(mMasks.begin(), std::ptrdiff_t(index)));
    for (const auto& settings : mSettings) {
        auto* m = static_cast<MaskLayerSettings*>(settings.get());
        // Users of the removed mask fall back to none and later indices move down: when 1 is
        // removed, 1 becomes -1, 2 becomes 1 and 0 stays.
        if (m->maskIndex == int(index))
            m->maskIndex = -1;
        else if (m->maskIndex > int(index))
            --m->maskIndex;
    }
    // Before the callbacks, so that a rebuild sees the new names.
    updateMaskIndexFields();
    fireRebuild();
    fireChange();
}

// Needed after each change to the masks or to the number of settings. "None" comes first and the
// masks follow by index, which gives the position = index + 1 that the settings' getter and setter
// count on.
void MaskMaterialLayerCompositor::updateMaskIndexFields()
{
    std::vector<std::string> names{"None"};
    for (const auto& field : fields.fields())
        names.push_back(maskKey(field->label()));
    for (const auto& settings : mSettings)
        if (auto* f = settings->fields.getAs<MatFieldDynamicEnum>("MaskIndex", MatField::kDynamicEnum))
            f->setNames(names);
}

void MaskMaterialLayerCompositor::addLayer(uint32_t layer)
{
    MaterialLayerCompositor::addLayer(layer);
    updateMaskIndexFields();
}

void MaskMaterialLayerCompositor::duplicateLayer(uint32_t source, uint32_t target)
{
    MaterialLayerCompositor::duplicateLayer(source, target);
    updateMaskIndexFields();
}

void MaskMaterialLayerCompositor::placeGUI(AutoWindow* window)
{
    for (size_t i = 0; i < fields.getCount(); ++i) {
        fields.get(i)->placeGUI(window);
        window->addStretchSpace();
        SmartReference<Button> remove(new Button(nullptr));
        remove->setTooltip("material_resource_mask_compositor_remove_mask", false);
        remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
        // The index is fixed when the button is made and is right until the masks change; the
        // rebuild that removeMask and the add button fire is the occasion to place the buttons
        // anew.
        remove->callback = [this, i] { removeMask(unsigned(i)); };
        window->addElement(remove);
        window->addReturn(1);
    }
    SmartReference<Button> add(new Button("Add Mask"));
    add->setTooltip("material_resource_mask_compositor_add_mask", false);
    add->setStretchable(true, false);
    add->callback = [this] {
        addMask();
        fireRebuild();
        fireChange();
    };
    window->addElement(add);
    window->addReturn(1);
}

void MaskMaterialLayerCompositor::placeRowGUI(AutoWindow* window, uint32_t layer)
{
    if (LayerSettings* s = getLayerSettings(layer))
        s->fields.placeFieldsGUI(window, true);
}

void MaskMaterialLayerCompositor::toString(StringParse& parse, Serializer::Hint hint) const
{
    parse << "Mask\n";
    // Settings may come before the masks they name, since they hold numbers, and fromString checks
    // these after both blocks are read.
    writeSettings(parse, hint);
    parse << "@Masks\n";
    for (const auto& field : fields.fields()) {
        parse << field->label() << " = ";
        field->writeValue(parse, hint);
        parse << "\n";
    }
    parse << "@MasksEnd\n";
}

void MaskMaterialLayerCompositor::fromString(StringParse& parse)
{
    // Starts from nothing, without the constructor's first mask, so text with no "@Masks" block
    // leaves no masks. Fields are cleared before the entries they refer to.
    fields.clear();
    mMasks.clear();
    mSettings.clear();
    std::string token;
    while (nextToken(parse, token)) {
        if (token == "@End")
            break;
        if (token == "@LayerSettings") {
            readSettings(parse, "Unknown token '%s' found in Material file while populating mask compositor settings");
        } else if (token == "@Masks") {
            bool blockEnded = false;
            while (nextToken(parse, token)) {
                if (token == "@MasksEnd")
                    break;
                // A block left open ends with the compositor's "@End".
                if (token == "@End") {
                    blockEnded = true;
                    break;
                }
                if (token.empty())
                    continue;
                // A keyword is no mask name: written back it would read as a keyword.
                if (token[0] == '@') {
                    parse.skipLine();
                    continue;
                }
                // The mask goes to its sorted place, so the value must be read into the returned
                // index and not the last field. Text from toString is already in that order, so
                // the indices in the settings still fit and need no shift.
                const unsigned i = addMaskWithName(token.c_str());
                fields.get(i)->readValue(parse, 0);
            }
            if (blockEnded)
                break;
        }
    }
    // A hand-edited index past the masks reads as none.
    for (const auto& settings : mSettings) {
        auto* m = static_cast<MaskLayerSettings*>(settings.get());
        if (m->maskIndex < -1 || m->maskIndex >= int(mMasks.size()))
            m->maskIndex = -1;
    }
    // Follows the index check and comes before the callbacks, so listeners find names and indices
    // in agreement.
    updateMaskIndexFields();
    fireRebuild();
    fireChange();
}

void MaskMaterialLayerCompositor::matchSettingCount(uint32_t layerCount)
{
    MaterialLayerCompositor::matchSettingCount(layerCount);
    updateMaskIndexFields();
}

void MaskMaterialLayerCompositor::finalize(uint32_t)
{
    for (const auto& field : fields.fields())
        field->readFinalize(0);
}

void MaskMaterialLayerCompositor::bindParams(Binder& binder, uint32_t layer) const
{
    // Twelve bytes: texture binding and UV choice packed together, contrast and the brightness
    // term.
    uint8_t* block = reserveBlock(binder, 12);
    if (layer == 0) {
        put(block, 0, 0u);
        put(block, 4, 1.0f);
        put(block, 8, 0.0f);
        return;
    }
    const uint32_t s = layer - 1;
    const uint32_t binding = bindLayerTexture(binder, chosenMask(s), getChannel(s));
    const uint32_t uv = getUVChannel(s) == 1 ? 1u : 0u;
    // The top bit tells the UV set and the other 31 hold the binding: binding 5 with "UV 2" gives
    // 0x80000005, with "UV 1" just 5. A layer without a mask has binding 0.
    put(block, 0, (uv << 31) | (binding & 0x7fffffffu));
    const float c = getContrast(s);
    put(block, 4, c);
    put(block, 8, brightnessTerm(c, getBrightness(s)));
}

SmartReference<TextureResource> MaskMaterialLayerCompositor::getRenderToTextureResource(uint32_t layer) const
{
    // Layer 0 is kept out before the subtraction, which would wrap.
    TextureResource* mask = layer >= 1 ? chosenMask(layer - 1) : nullptr;
    return mask ? SmartReference<TextureResource>(mask) : whiteTexture();
}

MaterialRenderToTextureInputs MaskMaterialLayerCompositor::bindRenderToTexture(uint32_t layer) const
{
    MaterialRenderToTextureInputs in = MaterialLayerCompositor::bindRenderToTexture(layer);
    // For layer 0 this wraps to 4294967295, which the getters take as past the end, so the base
    // layer comes out as white with channel 0.
    const uint32_t s = layer - 1;
    int channel = 0;
    // With no mask chosen, the white texture from the base version stays. A chosen mask that has
    // no texture gives white too, but keeps its channel.
    if (getMaskIndex(s) != -1) {
        TextureResource* mask = chosenMask(s);
        in.texture = mask ? SmartReference<TextureResource>(mask) : whiteTexture();
        channel = getChannel(s);
    }
    channelMask(in.texture.get(), channel, in.channelMask);
    return in;
}

// ---------------------------------------------------------------- factory

SmartReference<MaterialLayerCompositor> createMaterialLayerCompositor(
    MaterialLayeringMode mode, Function<void()> onRebuild, Function<void()> onChange,
    Function<void(Control*, MatFieldEnum*)> preview, const MaterialLayerCompositor* previous, uint32_t layerCount)
{
    // The previous compositor is just read, and must live until this returns. The None mode does
    // not take it, so settings are not carried through a switch to None and back.
    switch (mode) {
    case LayeringNone:
        return new NullMaterialLayerCompositor(std::move(onRebuild), std::move(onChange), std::move(preview));
    case LayeringMask:
        return new MaskMaterialLayerCompositor(std::move(onRebuild), std::move(onChange), std::move(preview), previous,
                                               layerCount);
    case LayeringVertexColor:
        return new VertexColorMaterialLayerCompositor(std::move(onRebuild), std::move(onChange), std::move(preview),
                                                      previous, layerCount);
    case LayeringHeight:
        return new HeightMaterialLayerCompositor(std::move(onRebuild), std::move(onChange), std::move(preview),
                                                 previous, layerCount);
    }
    // Reached for a value outside the four modes, so callers that pass one must expect null.
    return nullptr;
}

}  // namespace qorv
