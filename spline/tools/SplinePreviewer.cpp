/*
 * Draws a stroke by styling a vector layer in a private project and rendering that project as a
 * material thumbnail. The constructor builds the project and leaves the vector layer selected,
 * which is how later calls find it again. updatePreviewer copies style, width and channels into
 * that layer and then renders; updateFromJSON loads a preset into the layer and goes through the
 * same path. Changes of size or channels clear materialLinked, and the next render links the
 * material again before it draws.
 */
#include "spline/tools/SplinePreviewer.h"

#include "core/JSONObject.h"
#include "effects/EffectFill.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorv {

namespace {

// Channel numbers, which double as bit positions in the channel masks: Albedo is 1 << 2 = 4.
constexpr int32_t kPreviewAlbedo = 2, kPreviewRoughness = 5, kPreviewMetalness = 6;

// The two fixed shapes: an open curve (shape 0) and a closed lens (shape 1) between the
// same two points, each handle given by where it ends.
struct PreviewCurve {
    vec4 a, b;
    vec4 curveOut, curveIn;  // shape 0: the end of A's second handle, of B's first
};

PreviewCurve previewCurve(bool thumbnailVariant)
{
    if (thumbnailVariant)
        return {vec4(0.12f, 0.12f, 0, 1), vec4(0.88f, 0.88f, 0, 1), vec4(0.38f, 0.88f, 0, 1), vec4(0.62f, 0.12f, 0, 1)};
    return {vec4(0.1f, 0.5f, 0, 0), vec4(0.9f, 0.5f, 0, 0), vec4(0.2f, 0.1f, 0, 0), vec4(0.8f, 0.9f, 0, 0)};
}

// A handle from the point to where it ends (z and w stay the point's).
vec4 handleTo(const vec4& point, const vec4& end) { return vec4(end.x - point.x, end.y - point.y, 0.0f, 0.0f); }

// Replaces whatever the spline held. The order of the shapes matters: updatePreviewer shows index
// 0 for strokes and index 1 for solid fills.
void buildPreviewShapes(SplineBase& spline, bool thumbnailVariant)
{
    const PreviewCurve c = previewCurve(thumbnailVariant);
    const vec4 lift(0.0f, 0.3f, 0.0f, 0.0f);
    // Shape 0 takes the curve's own handle ends. Shape 1 raises both by 0.3 in y, so in the panel
    // variant A's handle runs from (0.1, 0.5) to (0.1, 0.8). With the loop closed, the handles for
    // the way back from B to A are left at their defaults.
    const vec4 ends[2][2] = {{c.curveOut, c.curveIn}, {c.a + lift, c.b + lift}};
    spline.shapes.clear();
    spline.rootKids.clear();
    for (int32_t k = 0; k < 2; ++k) {
        SplineShape& shape = spline.addShape();
        SplinePoint a, b;
        a.position = c.a;
        b.position = c.b;
        a.outHandle = handleTo(c.a, ends[k][0]);
        b.inHandle = handleTo(c.b, ends[k][1]);
        a.uv = a.position;
        b.uv = b.position;
        shape.points = {a, b};
        shape.looped = k == 1;
    }
    // Ids equal to the indices, both shapes at the top of the hierarchy.
    spline.rootKids.clear();
    // Replaces the ids and root entries left by addShape, so that id, index and place in the root
    // list agree.
    for (int32_t k = 0; k < 2; ++k) {
        spline.shapes[size_t(k)].uid = uint64_t(k);
        spline.rootKids.push_back(uint64_t(k));
    }
    spline.modifiedShapeCache.clear();
}

// A 4 x 4 map of one colour (blue, green, red, alpha bytes).
SmartReference<TextureResource> flatInputMap(const vec4& colour)
{
    // Values outside 0..1 are clamped before the cast, which then drops the fraction: 0.5 gives
    // 127.5 and is stored as 127.
    const auto byte = [](float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    std::array<uint8_t, 4 * 4 * 4> texels{};
    for (size_t i = 0; i < 16; ++i) {
        texels[i * 4 + 0] = byte(colour.z);
        texels[i * 4 + 1] = byte(colour.y);
        texels[i * 4 + 2] = byte(colour.x);
        texels[i * 4 + 3] = byte(colour.w);
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.mipLevels = 1;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::TextureData data;
    data.mips[0] = texels.data();
    // 4 texels of 4 bytes make a row of 16 bytes, and 4 rows make 64; both change with the size or
    // the format.
    data.rowPitch[0] = 16;
    data.slicePitch[0] = 64;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

}  // namespace

// Building can stop early when the project or the vector layer cannot be made. The other methods
// therefore check for both before they work.
SplinePreviewer::SplinePreviewer(uint32_t width, uint32_t height, ChannelBitmask channels, bool thumbnailVariant)
{
    mSmart = SmartMaterial::createSmartProjectWithChannels(channels, false, nullptr);
    LayerProject* project = mSmart.project.get();
    if (!project)
        return;
    project->name = "Spline Previewer";
    // A dark, rough, half-metallic ground under the stroke.
    if (Layer* ground = project->addChild(project->getRootLayer(), kEffectTypeFill, false)) {
        ground->name = "Previewer Ground";
        if (auto* fill = dynamic_cast<EffectFill*>(ground->effect.get())) {
            fill->setChannelColor(kPreviewAlbedo, vec4(0.01f, 0.01f, 0.01f, 1.0f));
            fill->setChannelColor(kPreviewMetalness, vec4(0.5f, 0.5f, 0.5f, 1.0f));
            fill->setChannelColor(kPreviewRoughness, vec4(0.9f, 0.9f, 0.9f, 1.0f));
        }
    }
    Layer* layer = project->addChild(project->getRootLayer(), EffectSpline::kTypeCode, false);
    auto* effect = layer ? dynamic_cast<EffectSpline*>(layer->effect.get()) : nullptr;
    if (!effect)
        return;
    layer->name = "Vector Previewer Layer";
    // getPreviewEffect returns the effect of the active layer, so this layer has to stay the
    // selected one, not the ground.
    project->clearSelection();
    project->select(layer);
    effect->setSplineType(SplineType::Plain);
    buildPreviewShapes(*effect->spline, thumbnailVariant);
    // Flat surface maps: the stroke is previewed without the mesh's own detail.
    const struct {
        uint32_t id;
        vec4 colour;
    } maps[] = {{1, vec4(0.5f, 0.5f, 0.5f, 1)}, {2, vec4(0.5f, 0.5f, 1, 1)}, {0, vec4(1, 1, 1, 1)}, {13, vec4(0.5f, 0.5f, 0.5f, 1)}};
    for (const auto& map : maps)
        if (SmartReference<TextureResource> texture = flatInputMap(map.colour))
            project->setInputMap(map.id, texture, UDIMTile{});
    resize(width, height);
}

SplinePreviewer::~SplinePreviewer() = default;

EffectSpline* SplinePreviewer::getPreviewEffect() const
{
    LayerProject* project = mSmart.project.get();
    Layer* layer = project ? project->getActiveLayer() : nullptr;
    return layer ? dynamic_cast<EffectSpline*>(layer->effect.get()) : nullptr;
}

void SplinePreviewer::resize(uint32_t width, uint32_t height)
{
    LayerProject* project = mSmart.project.get();
    if (!project || width == 0 || height == 0)
        return;
    // After 64 x 32, a call with 64 x 64 returns here and the output height stays 32.
    if (project->options.width == width && project->options.height == width)
        return;
    LayerProject::ProjectOptions options = project->options;
    options.width = options.height = width;
    project->setProjectOptions(options);
    project->finalizeChannelList();
    mOutputWidth = width;
    mOutputHeight = height;
    // The old picture has the former size, so it is dropped here; a new one comes with the next
    // render.
    output = nullptr;
    mImage = nullptr;
    materialLinked = false;
}

// A vector width of 2 at display scale 1 gives 2 * 0.05 = 0.1; a brush size of 50 gives 50 *
// 0.0016 = 0.08.
float SplinePreviewer::previewWidth(const EffectRasterized& source)
{
    const auto* vector = dynamic_cast<const EffectSpline*>(&source);
    const float width = vector && vector->spline
                            ? vector->spline->width * vector->widthDisplayScale * 0.05f
                            : source.getToolPalette().getSettings(0).brush.size.value * 0.0016f;
    // The finite check is needed because clamp would let a NaN through. Zero and negative widths
    // end at 0.01.
    return std::isfinite(width) ? std::clamp(width, 0.01f, 0.2f) : 0.01f;
}

// With a null source nothing is copied, and the preview layer is drawn as it stands.
void SplinePreviewer::updatePreviewer(const EffectRasterized* source)
{
    EffectSpline* effect = getPreviewEffect();
    LayerProject* project = mSmart.project.get();
    if (!effect || !project)
        return;
    if (source) {
        const PaintToolSettings& settings = source->getToolPalette().getSettings(0);
        const auto* vector = dynamic_cast<const EffectSpline*>(source);
        PaintToolSettings& own = effect->style();
        const int32_t mode = vector ? int32_t(vector->getRenderMode()) : int32_t(settings.vector.renderMode);
        // updateFromJSON passes the preview's own effect, whose style is already in place.
        if (source != effect) {
            own.surface = settings.surface;
            own.brush = settings.brush;
            own.vector = settings.vector;
        }
        // The mode may come from a plain integer setting, so it is held to 0..2 before it becomes
        // an enum value.
        effect->setRenderMode(SplineRenderMode(std::clamp(mode, 0, 2)), true);
        // When the source is the preview's own effect, this overwrites the width it was worked out
        // from. Such a caller must set an unscaled width first, as updateFromJSON does.
        effect->spline->width = previewWidth(*source);
        const bool solid = effect->getRenderMode() == SplineRenderMode::Solid;
        effect->spline->setShapeVisible(0, !solid);
        effect->spline->setShapeVisible(1, solid);

        // The channels: the source layer's, within its project's; the preview project
        // always keeps Albedo.
        const Layer* sourceLayer = source->getOwner();
        const LayerProject* sourceProject = source->getProject();
        const uint32_t sourceMask = sourceLayer ? sourceLayer->channels.word() : source->channelMask.word();
        const uint32_t sourceChannels = sourceProject ? sourceProject->channels.word() : project->channels.word();
        if (Layer* own = effect->getOwner())
            own->channels = ChannelBitmask(sourceMask == 1u ? 1u : (sourceMask & sourceChannels));
        // Just the low 24 bits are compared. A source project with channel 5 alone asks for 32 | 4
        // = 36, so Albedo stays.
        const uint32_t wanted = (sourceChannels | (1u << kPreviewAlbedo)) & 0xFFFFFFu;
        if (wanted != (project->channels.word() & 0xFFFFFFu)) {
            for (int32_t c = 0; c < kChannelCount; ++c) {
                const bool want = (wanted >> c) & 1u;
                if (want && !project->channels.has(c))
                    project->addChannel(c);
                else if (!want && project->channels.has(c))
                    project->removeChannel(c);
            }
            // Runs once after all additions and removals; the material then has to be linked to
            // the new set of channels.
            project->finalizeChannelList();
            materialLinked = false;
        }
    }
    render();
}

void SplinePreviewer::updateFromJSON(const JSONObject& preset)
{
    EffectSpline* effect = getPreviewEffect();
    if (!effect)
        return;
    effect->fromJSON(preset);
    float width = -1.0f;
    if (!preset.getObject("Vector").getObject("Style").get("width", width))
        width = -1.0f;
    // A scale left from earlier use would distort the preset's width: at scale 3, a width of 2
    // would reach 0.3 and be clamped to 0.2, where 0.1 is wanted.
    effect->widthDisplayScale = 1.0f;
    // A preset without a width leaves -1 here, which previewWidth then brings up to 0.01.
    effect->spline->width = width;
    effect->style().surface.projector.tileStrip.randomize = 0;
    effect->preprocess();
    updatePreviewer(effect);
    // Tile strips: each feature slot of the curve takes its own tile of the sheet.
    if (const DSpline::Path* path = effect->spline->discretized.getPathForShape(0)) {
        const int32_t tiles = int32_t(path->textureTiles.size());
        const int32_t features = effect->style().surface.projector.tileStrip.features;
        // Slot i takes tile i + 1, so 3 features put tiles 2, 3 and 4 into slots 1, 2 and 3. With
        // no features the loop does nothing.
        for (int32_t i = 1; i <= features; ++i)
            effect->spline->setTextureTile(0, i, tiles, SplineTileID{i + 1, 0, 0});
        // Null is passed so that the new tiles are drawn without scaling the width again: 0.1
        // would become 0.005 and be clamped to 0.01.
        updatePreviewer(nullptr);
    }
}

void SplinePreviewer::render()
{
    LayerProject* project = mSmart.project.get();
    if (!project || mOutputWidth == 0 || mOutputHeight == 0)
        return;
    // Linking is done just when the flag was cleared, so repeated draws with the same size and
    // channels skip it.
    if (!materialLinked && mSmart.material) {
        project->relinkMaterial(mSmart.material.get(), true);
        materialLinked = true;
    }
    mImage = SmartMaterial::generateProjectThumbnail(mSmart, int32_t(mOutputWidth), int32_t(mOutputHeight), false);
    // The picture has just been made, so the private project need not wait in the pile for another
    // composite.
    LayerProject::removeFromRecompositePile(project);
    if (!mImage)
        return;
    rux::TextureDesc desc;
    desc.width = uint16_t(mOutputWidth);
    desc.height = uint16_t(mOutputHeight);
    desc.mipLevels = 1;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    output = TextureResource::create(desc, mImage, 0, 1001);
    if (output)
        output->getTexture().setDebugName("SplinePreviewer output");
}

}  // namespace qorv
