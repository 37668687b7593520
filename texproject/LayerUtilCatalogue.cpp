/*
 * Builds the tables of layer kinds a user can add and names an effect from its type code. Each
 * category function passes literal rows to one shared builder and returns a fresh category by
 * value, so nothing is cached or shared between calls. The full list joins the four categories,
 * and the effect naming searches that list, so a row added to a category also gives its effect a
 * base name. A type without a row falls back to the text of its code.
 */
#include "texproject/LayerUtil.h"

#include "texproject/LayerEffect.h"

#include "image/texture/TextureResourceSet.h"

#include <algorithm>

namespace qorv {

namespace {

// Takes exactly four characters plus the terminator; a literal of another length does not compile.
// The first character lands in the top byte, so "PINT" gives 0x50494E54, and case counts.
constexpr uint32_t code(const char (&c)[5])
{
    // The uint8_t step keeps a negative char from sign-extending over the higher bytes.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

struct Entry {
    uint32_t type;
    const char* name;
    const char* command;  // a string literal: KeyBind keeps the pointer
};

LayerUtil::EffectCategory make(const char* name, std::initializer_list<Entry> entries)
{
    LayerUtil::EffectCategory category;
    category.name = name;
    for (const Entry& e : entries) {
        LayerUtil::EffectItem item;
        item.type = e.type;
        item.name = e.name;
        // A null command leaves the item's default KeyBind, hash 0 with an empty id.
        if (e.command)
            item.command = KeyBind(e.command);
        category.items.push_back(std::move(item));
    }
    return category;
}

}  // namespace

LayerUtil::EffectCategory LayerUtil::getLayerTypes()
{
    return make("Content", {{code("PINT"), "Paint", nullptr},
                            {code("SPLN"), "Vector", nullptr},
                            {code("FILL"), "Fill", nullptr},
                            {code("DECL"), "Decal", nullptr}});
}

LayerUtil::EffectCategory LayerUtil::getAdjustments()
{
    // Rows keep the order written here, which is not alphabetical: Recolor follows Sharpen.
    return make("Adjustments", {{code("BLUR"), "Blur", "texture_add_adjustments_blur"},
                                {code("CURV"), "Curves", "texture_add_adjustments_curves"},
                                {code("GRMP"), "Gradient Map", "texture_add_adjustments_gradient_map"},
                                {code("HSVF"), "Hue / Saturation", "texture_add_adjustments_hue_saturation"},
                                {code("INVT"), "Invert", "texture_add_adjustments_invert"},
                                {code("LEVL"), "Levels", "texture_add_adjustments_levels"},
                                {code("SHRP"), "Sharpen", "texture_add_adjustments_sharpen"},
                                {code("RECO"), "Recolor", "texture_add_adjustments_recolor"}});
}

LayerUtil::EffectCategory LayerUtil::getInputProcessors()
{
    EffectCategory category =
        make("Processors", {{code("gCLS"), "Color Selection", "texture_add_processors_color_selection"},
                            {code("gCUR"), "Curvature", "texture_add_processors_curvature"},
                            {code("gDIR"), "Direction", "texture_add_processors_direction"},
                            {code("DIRT"), "Dirt", "texture_add_processors_dirt"},
                            {code("gOCC"), "Occlusion", "texture_add_processors_occlusion"},
                            {code("SCRT"), "Scratch", "texture_add_processors_scratch"},
                            {code("gTHK"), "Thickness", "texture_add_processors_thickness"},
                            {code("gHEI"), "Height", "texture_add_processors_height"}});
    // Sorts by the display name, not the code, comparing bytes, so capitals come before lower
    // case. Height, written last, ends up between Dirt and Occlusion.
    std::stable_sort(category.items.begin(), category.items.end(),
                     [](const EffectItem& a, const EffectItem& b) { return a.name < b.name; });
    return category;
}

LayerUtil::EffectCategory LayerUtil::getProcedurals()
{
    return make("Procedurals", {{code("CELL"), "Cellular", "texture_add_procedurals_cellular"},
                                {code("CXRD"), "Checkered", "texture_add_procedurals_checkered"},
                                {code("CLDS"), "Clouds", "texture_add_procedurals_clouds"},
                                {code("GRPJ"), "Gradient", "texture_add_procedurals_gradient"},
                                {code("PRLN"), "Perlin", "texture_add_procedurals_perlin"},
                                {code("TILE"), "Tiles", "texture_add_procedurals_tiles"},
                                {code("TURB"), "Turbulence", "texture_add_procedurals_turbulence"},
                                {code("VRNI"), "Voronoi", "texture_add_procedurals_voronoi"}});
}

std::vector<LayerUtil::EffectCategory> LayerUtil::getFullEffectList()
{
    return {getLayerTypes(), getAdjustments(), getInputProcessors(), getProcedurals()};
}

// The empty reference makes LayerUtil::getDisplayTextureForLayer carry on and render the effect
// instead of showing its buffers.
SmartReference<TextureResourceSet> LayerEffect::getDisplayBufferSet(uint32_t) const { return {}; }

// Rebuilds the whole catalogue on each call and scans it in order; the first row with the type
// wins.
std::string LayerEffect::getLayerBaseName() const
{
    const uint32_t type = getType();
    for (const LayerUtil::EffectCategory& category : LayerUtil::getFullEffectList())
        for (const LayerUtil::EffectItem& item : category.items)
            if (item.type == type)
                return item.name;
    // A kind outside the catalogue is named by its code.
    std::string code;
    // Undoes the packing of the type codes, top byte first, so the text reads in the order the
    // code was written.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        code += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return code;
}

}  // namespace qorv
