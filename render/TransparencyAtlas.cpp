/*
 * Bakes the opacity of a list of materials into R8 textures and builds the descriptors that index
 * them. `render` clears, then walks the list twice: the first pass counts descriptors, textures
 * and blend weights, the second fills them once two runs of global slots are reserved from those
 * counts. Both passes must get the same layouts and tile extents, or the running indices leave the
 * arrays. Descriptor indices count from the start of a run, so `bind` hands the shaders the run
 * bases. `clear` gives back what `render` made.
 */
#include "render/TransparencyAtlas.h"

#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

namespace {

// `wrap` reaches the first two axes only; the third has a fixed mode that both samplers share.
rux::SamplerDesc atlasSamplerDesc(uint8_t wrap)
{
    rux::SamplerDesc desc;
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = 1;
    desc.wrap[0] = desc.wrap[1] = wrap;
    desc.wrap[2] = 1;
    desc.maxAnisotropy = 1;
    return desc;
}

// An R8 render target at a fixed global index; empty (logged) when the device refuses.
std::unique_ptr<rux::Texture> createAtlasTexture(int32_t globalIndex, uint32_t width, uint32_t height)
{
    rux::TextureDesc desc;
    // Clamped before the cast, since uint16_t would wrap: a width of 65537 would turn into 1 but
    // becomes 16384 here, and 0 becomes 1.
    desc.width = uint16_t(std::clamp<uint32_t>(width, 1, 16384));
    desc.height = uint16_t(std::clamp<uint32_t>(height, 1, 16384));
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = true;
    auto texture = std::make_unique<rux::Texture>();
    if (!texture->createWithGlobalIndex(desc, globalIndex)) {
        Log::error("transparency atlas: cannot create a %ux%u opacity texture", width, height);
        // Not null even on failure, so callers test `valid()` and can store the object in its slot
        // either way.
        return texture;
    }
    texture->setDebugName("Transparency atlas texture");
    return texture;
}

}  // namespace

TransparencyAtlas::TransparencyAtlas()
{
    // The samplers belong to the atlas itself and not to one render: `clear` leaves them alone.
    mRepeat.create(atlasSamplerDesc(1));
    mRepeat.setDebugName("sTransparencySamplerRepeat");
    mClamp.create(atlasSamplerDesc(0));
    mClamp.setDebugName("sTransparencySamplerClamp");
}

TransparencyAtlas::~TransparencyAtlas() { clear(); }

void TransparencyAtlas::clear()
{
    mDescriptors.clear();
    // The textures sit in runs the atlas reserved: their slots go back with the runs.
    for (auto& texture : mTextures)
        texture->destroy(false);
    for (auto& texture : mCompositorTextures)
        texture->destroy(false);
    mTextures.clear();
    mCompositorTextures.clear();
    // The count decides, not the base: an empty run has base -1 and count 0, and there is nothing
    // to release.
    if (mTextureRun)
        rux::Texture::releaseGlobalRange(rux::TEXTURE_2D, mTextureBase, mTextureRun);
    if (mCompositorRun)
        rux::Texture::releaseGlobalRange(rux::TEXTURE_2D, mCompositorBase, mCompositorRun);
    // With the counts at 0 a second `clear` releases nothing, which matters because `render`, its
    // failure path and the destructor all call it.
    mTextureRun = mCompositorRun = 0;
    mBindingSet.destroy();
    mTextureBase = mCompositorBase = 0;
}

TransparencyDesc TransparencyAtlas::createTransparencyDesc(const Material* material, uint32_t layer,
                                                           uint32_t layerCount, uint32_t visibleLayerCount,
                                                           uint32_t layerStep, uint32_t textureIndex,
                                                           uint32_t compositorTextureIndex, uint32_t uvChannels,
                                                           uint32_t udimRows, uint32_t udimColumns)
{
    if (materials && materials->describe && material)
        return materials->describe(material, layer, layerCount, visibleLayerCount, layerStep, textureIndex,
                                   compositorTextureIndex, uvChannels, udimRows, udimColumns);
    // Without the callback or a material, only the placement fields are filled and the rest keeps
    // the type's defaults.
    TransparencyDesc desc;
    desc.textureIndex = textureIndex;
    desc.udimRows = udimRows;
    desc.udimColumns = udimColumns;
    desc.layer = layer;
    desc.layerStep = layerStep;
    desc.layerCount = layerCount;
    desc.visibleLayerCount = visibleLayerCount;
    // A tile has a texture of its own, so repeating would filter in the opposite edge of the same
    // tile.
    if (udimRows || udimColumns)
        desc.wrap = TransparencyDesc::WrapClamp;
    if (layer != 0)
        desc.compositorTextureIndex = compositorTextureIndex;
    else
        desc.uvChannels = uvChannels;
    return desc;
}

// The parameter is named `list` because `materials` in here is the static access table. Two plain
// materials with 3 and 2 visible layers give 5 descriptors, 5 textures and 3 blend weights: the
// base layers sit at 0 and 1, the further layers of the first material at 2 and 3, that of the
// second at 4.
bool TransparencyAtlas::render(const std::vector<const Material*>& list)
{
    clear();
    if (list.empty() || !materials || !materials->layout)
        return true;

    std::vector<MaterialLayout> layouts(list.size());
    size_t descriptors = 0, textures = 0, compositors = 0;
    // Holds for the whole list: one material with no visible layer, or with two, turns the
    // threshold off in the textures of all of them. It is final only after this loop, which is one
    // reason rendering waits for the second.
    bool singleLayer = true;
    for (size_t m = 0; m < list.size(); ++m) {
        materials->layout(list[m], layouts[m]);
        const MaterialLayout& layout = layouts[m];
        const size_t visible = layout.visibleLayers.size();
        // A material keeps its base slot even with every layer hidden: the traceable
        // scene addresses base descriptors by material index.
        descriptors += std::max<size_t>(visible, 1);
        // The test keeps an unsigned 0 - 1 from wrapping to a huge count.
        compositors += visible > 0 ? visible - 1 : 0;
        singleLayer = singleLayer && visible == 1;
        for (uint32_t layer : layout.visibleLayers) {
            uint32_t rows = 0, columns = 0;
            if (layout.udim && materials->tileExtent)
                materials->tileExtent(list[m], layer, rows, columns);
            // A UDIM layer of 2 rows and 3 columns takes 1 + 6 = 7 textures; without tile extents
            // it takes just the fallback.
            textures += layout.udim ? 1 + size_t(rows) * columns : 1;
        }
    }
    if (textures > 0xFFFF || compositors > 0xFFFFF) {
        // The index words hold 16 bits of texture index, the layer words 20 of compositor.
        Log::error("transparency atlas: %zu textures and %zu blend weights exceed what the trace code addresses",
                   textures, compositors);
        // Nothing is reserved yet, so the atlas is still in its cleared state.
        return false;
    }
    const auto reserve = [](size_t count, int32_t& base, uint32_t& run) {
        // An empty run counts as success with base -1; `run` is set only once slots are really
        // held, so `clear` can rely on it.
        base = -1;
        run = 0;
        if (count == 0)
            return true;
        base = rux::Texture::allocateGlobalRange(rux::TEXTURE_2D, uint32_t(count));
        if (base < 0)
            return false;
        run = uint32_t(count);
        return true;
    };
    if (!reserve(textures, mTextureBase, mTextureRun) || !reserve(compositors, mCompositorBase, mCompositorRun)) {
        Log::error("transparency atlas: no run of %zu global texture slots is free", std::max(textures, compositors));
        // The texture run may already be held when the compositor run fails; this releases it.
        clear();
        return false;
    }
    mDescriptors.resize(descriptors);
    mTextures.resize(textures);
    mCompositorTextures.resize(compositors);

    // Next free texture, blend weight, base descriptor and further descriptor. `f` starts past one
    // base slot per material, so the two kinds of descriptor never share an index.
    uint32_t j = 0, c = 0, b = 0, f = uint32_t(list.size());
    for (size_t m = 0; m < list.size(); ++m) {
        const Material* material = list[m];
        const MaterialLayout& layout = layouts[m];
        const uint32_t visible = uint32_t(layout.visibleLayers.size());
        if (visible == 0) {
            // Nothing to sample: kind 0, traced as opaque.
            TransparencyDesc none;
            none.layerCount = layout.layerCount;
            none.visibleLayerCount = 0;
            mDescriptors[b++] = none;
            continue;
        }
        for (uint32_t v = 0; v < visible; ++v) {
            const uint32_t k = layout.visibleLayers[v];
            const bool last = v + 1 == visible;
            uint32_t rows = 0, columns = 0;
            if (layout.udim && materials->tileExtent)
                materials->tileExtent(material, k, rows, columns);
            // A hidden layer 0 leaves the material without a base descriptor: its first
            // visible layer takes the base slot so the material's index stays its own.
            if (v == 0) {
                // The step is the distance from this descriptor to the material's next one, taken
                // before `b` moves; 0 ends the chain. With 3 and 2 visible layers the first base
                // steps 2 - 0 = 2, the second 4 - 1 = 3. `j` is the layer's first texture, so the
                // descriptor must be written before the renders below advance it.
                mDescriptors[b] = createTransparencyDesc(material, k, layout.layerCount, visible, last ? 0 : f - b, j,
                                                         0, layout.uvChannels, rows, columns);
                ++b;
            } else {
                // Further layers of one material are adjacent, hence a step of 1 until the last.
                // `c` must stay put until the weight texture is rendered, so that the descriptor
                // and the texture agree.
                mDescriptors[f] = createTransparencyDesc(material, k, layout.layerCount, visible, last ? 0 : 1, j, c,
                                                         layout.uvChannels, rows, columns);
                renderCompositorTexture(material, k, c);
                ++f;
                ++c;
            }
            const auto sizeAt = [&](int32_t row, int32_t column, uint32_t& width, uint32_t& height) {
                width = height = 0;
                if (materials->layerSize)
                    materials->layerSize(material, k, row, column, width, height);
                // A missing callback or a layer without a texture reports 0 and still gets a 1×1
                // target.
                width = std::max(width, 1u);
                height = std::max(height, 1u);
            };
            uint32_t width, height;
            if (layout.udim) {
                // The fallback comes first, then the tiles row by row: tile (u, w) is at the
                // layer's first index + 1 + u * columns + w, so (1, 2) of a 2×3 layer is at + 6.
                // The trace code's addressing depends on this order.
                renderLayerTexture(material, k, j++, singleLayer, 1, 1, kFallbackTile, kFallbackTile);
                for (uint32_t u = 0; u < rows; ++u)
                    for (uint32_t w = 0; w < columns; ++w) {
                        sizeAt(int32_t(u), int32_t(w), width, height);
                        renderLayerTexture(material, k, j++, singleLayer, width, height, int32_t(u), int32_t(w));
                    }
            } else {
                sizeAt(-1, -1, width, height);
                // Triplanar layers are rendered without the threshold even when `singleLayer`
                // holds.
                renderLayerTexture(material, k, j++, singleLayer && !layout.triplanar, width, height, -1, -1);
            }
        }
    }

    // No pointer here is null: the loop gave every slot an object, even where the device refused
    // the texture.
    std::vector<rux::Texture*> all;
    all.reserve(mTextures.size() + mCompositorTextures.size());
    for (auto& texture : mTextures)
        all.push_back(texture.get());
    for (auto& texture : mCompositorTextures)
        all.push_back(texture.get());
    rux::GlobalBindingSetDesc set;
    set.textures = all.data();
    set.textureCount = uint32_t(all.size());
    mBindingSet.create(set);
    return true;
}

void TransparencyAtlas::renderLayerTexture(const Material* material, uint32_t layer, uint32_t textureIndex, bool test,
                                           uint32_t width, uint32_t height, int32_t row, int32_t column)
{
    // The global index is base plus run index: with base 100, texture 3 lands in slot 103, where a
    // shader adding the two finds it.
    std::unique_ptr<rux::Texture> texture = createAtlasTexture(mTextureBase + int32_t(textureIndex), width, height);
    if (texture->valid()) {
        rux::Output output;
        if (output.create(texture.get(), nullptr)) {
            rux::Render::setOutput(&output);
            rux::Render::setViewRect(rux::Render::getOutputRect());
            // A layer without an opacity program stays opaque.
            rux::Render::clear(rux::CLEAR_COLOR0, 1, 1, 1, 1);
            if (materials->bindLayer && materials->bindLayer(material, layer, test, row, column)) {
                // No vertex data is supplied, so the layer's program has to produce the three
                // corners itself.
                rux::Render::setVertexLayout(nullptr);
                rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
                rux::Render::draw(3);
            }
            // `output` is a local and has to be unbound before it goes out of scope. The output
            // set before the call is not put back.
            rux::Render::setOutput(nullptr);
        }
    }
    mTextures[textureIndex] = std::move(texture);
}

void TransparencyAtlas::renderCompositorTexture(const Material* material, uint32_t layer, uint32_t compositorIndex)
{
    uint32_t width = 0, height = 0;
    if (materials->compositorSize)
        materials->compositorSize(material, layer, width, height);
    std::unique_ptr<rux::Texture> texture =
        createAtlasTexture(mCompositorBase + int32_t(compositorIndex), std::max(width, 1u), std::max(height, 1u));
    if (texture->valid()) {
        rux::Output output;
        if (output.create(texture.get(), nullptr)) {
            rux::Render::setOutput(&output);
            rux::Render::setViewRect(rux::Render::getOutputRect());
            // Weight 1 is what remains when there is no draw callback or it draws nothing.
            rux::Render::clear(rux::CLEAR_COLOR0, 1, 1, 1, 1);
            if (materials->drawCompositor)
                materials->drawCompositor(material, layer);
            rux::Render::setOutput(nullptr);
        }
    }
    mCompositorTextures[compositorIndex] = std::move(texture);
}

void TransparencyAtlas::bind() const
{
    // The bases can change with each `render`, so values set before one do not fit the new
    // descriptors.
    rux::Render::setParam1i("uTransparencyAtlasBaseIndex"_sp, mTextureBase);
    rux::Render::setParam1i("uTransparencyAtlasCompositorBaseIndex"_sp, mCompositorBase);
    rux::Render::setParamSamp("sTransparencySamplerRepeat"_sp, &mRepeat);
    rux::Render::setParamSamp("sTransparencySamplerClamp"_sp, &mClamp);
}

}  // namespace qorv
