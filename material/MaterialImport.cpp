// Importing material layers and making materials from parts of a material.

#include "core/FileType.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatFieldTransform.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/TraceableScene.h"

#include <algorithm>

namespace qorv {

namespace {

// Strips the directory and the last extension: "a/b/wall.v2.vmt" gives "wall.v2". A name whose
// sole dot comes first, such as ".vmt", stays whole, so a non-empty file name never turns into an
// empty one.
std::string baseName(const char* path)
{
    std::string file = path;
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos)
        file = file.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// Restricts one texture-set field to a tile: a one-entry set of that tile's texture.
void restrictField(MatFieldTextures& field, uint32_t tile)
{
    if (!field.getTextures())
        return;
    // Tiles count up in rows of ten from 1001: 1012 gives t = 11, so at(1, 1), and 1002 gives
    // at(0, 1), row first and column second. Tile 0 means the first square, as 1001 does.
    const uint32_t t = tile == 0 ? 0 : tile - 1001;
    // For tiles 1 to 1000 the subtraction above wraps round, so they are sorted out here before t
    // is used.
    TextureResource* texture = tile != 0 && tile < 1001 ? nullptr : field.getTextures()->at(int32_t(t / 10), int32_t(t % 10));
    SmartReference<TextureResourceSet> set =
        texture ? TextureResourceSet::create(SmartReference<TextureResource>(texture)) : TextureResourceSet::create();
    // A tile with no image still replaces the old set, with an empty one, so the field can't go on
    // showing the other tiles.
    field.setTextures(set, true);
}

}  // namespace

// Loads the file as a material of its own, then carries its layers over as text. A source of one
// layer is read into the given layer; a source of several is inserted above it. The result tells
// whether the file gave a material.
bool Material::importMaterialLayers(uint32_t layer, const char* path)
{
    if (!path || layer >= getLayerCount())
        return false;
    MaterialSet scratch;
    SmartReference<Material> source;
    if (FileType::fileIsOfType(path, FileType::TypeList(FileType::TYPE_VMT))) {
        Log::info("importing valve material %s", path);
        source = scratch.createFromValve(baseName(path).c_str(), path, false);
    } else if (FileType::fileIsOfType(path, FileType::TypeList(FileType::TYPE_MTL))) {
        Log::info("importing wavefront material %s", path);
        // One such file can hold several materials; the first is taken.
        auto made = scratch.createFromMtl(path, 0);
        if (!made.empty())
            source = made.front();
    } else if (FileType::fileIsOfType(path, FileType::IMAGE_ALL)) {
        Log::info("importing material from texture %s", path);
        source = scratch.createFromTextures(nullptr, path, false);
    } else {
        // No type test here: whatever the tests above did not claim is tried as this format.
        Log::info("importing lantrix material %s", path);
        source = scratch.createFromLQMat(baseName(path).c_str(), path, false);
    }
    if (source) {
        auto readLayer = [&](uint32_t from, uint32_t into) {
            StringParse blocks;
            source->subroutinesToString(blocks, from, Serializer::HintSceneFile);
            // The finished text goes into a second parser, which reads it from its start.
            StringParse in(blocks.str());
            parseLayerFromString(in, into, 0, true);
        };
        if (source->getLayerCount() == 1) {
            readLayer(0, layer);
            if (layerChangedCallback)
                layerChangedCallback(layer);
        } else {
            // Going from last to first while inserting at the same place keeps the source's order:
            // for A, B, C the steps give C, then B C, then A B C.
            for (uint32_t i = source->getLayerCount(); i-- > 0;) {
                // A negative result means no layer was added. The layers already put in stay.
                if (addLayer(layer + 1) < 0)
                    break;
                readLayer(i, layer + 1);
                // Called after the layer is filled, so a listener sees its contents and not an
                // empty layer.
                if (layerAddedCallback)
                    layerAddedCallback(layer + 1);
            }
        }
    }
    MaterialEvents::change(this, hasDeformation() ? 1 : 0, true);
    return bool(source);
}

// Copies by writing the layer as text and parsing that into a new material. Null comes back for a
// layer out of range or text that does not parse.
SmartReference<Material> Material::layerAsMaterial(uint32_t layer) const
{
    if (layer >= getLayerCount())
        return nullptr;
    StringParse blocks;
    // Read as base blocks: the layer's "@LayerSub" keyword works as "@Sub" does.
    subroutinesToString(blocks, layer, Serializer::HintSceneFile);
    SmartReference<Material> material(new Material());
    if (!material->fromString(blocks.str().c_str()))
        return nullptr;
    return material;
}

SmartReference<Material> Material::tileAsMaterial(uint32_t tile) const
{
    const std::string body = toString(Serializer::HintSceneFile);
    // The animated properties travel with the copy, through memory.
    MemoryWriteStream animation(int64_t(16) << 20, 4096);
    {
        // The inner scope ends the writing serializer before the stream's bytes are read back
        // below.
        Serializer out(&animation, Serializer::HintSceneFile);
        animator.write(out);
    }
    SmartReference<Material> material(new Material());
    if (!material->fromString(body.c_str()))
        return nullptr;
    // With one tile left there is nothing to choose by tile number, so the copy uses plain UV
    // mode.
    material->setTextureMode(TextureModeUV);
    material->name = name + "_" + std::to_string(tile);
    material->restrictToTile(tile);
    MemoryReadStream in(animation.data, animation.length());
    Serializer back(&in, Serializer::HintSceneFile);
    material->animator.read(back);
    return material;
}

void Material::restrictToTile(uint32_t tile)
{
    // Slots may be empty and a subroutine may have no data for a layer; both are passed over. The
    // type test must come before the cast, which checks nothing itself.
    for (uint32_t layer = 0; layer < getLayerCount(); ++layer)
        for (const auto& sub : mSubroutines)
            if (sub)
                if (MaterialSubroutineData* data = sub->getLayerData(layer))
                    for (const auto& field : data->fields.fields())
                        if (field->getType() == MatField::kTextures)
                            restrictField(static_cast<MatFieldTextures&>(*field), tile);
}

std::vector<uint8_t> Material::subroutinePayload(uint32_t layer, uint32_t slot) const
{
    const std::string text = subroutineToString(layer, slot, Serializer::HintCopyPaste);
    if (text.empty())
        return {};
    // The stream gets the length of both strings plus 256 bytes for what the block adds around
    // them.
    MemoryWriteStream out(int64_t(text.size() + name.size() + 256), 4096);
    Serializer serializer(&out, Serializer::HintCopyPaste);
    WriteBlock block("Mat", serializer);
    block.write("str", text);
    block.write("name", name);
    if (!block.commit())
        return {};
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads what subroutinePayload wrote. Either output may be null, and *str is set after the text
// was read, so a failed call leaves it as it was.
bool Material::readSubroutinePayload(const uint8_t* data, size_t size, std::string* str, std::string* name)
{
    if (!data || size == 0)
        return false;
    MemoryReadStream in(data, int64_t(size));
    Serializer serializer(&in, Serializer::HintCopyPaste);
    ReadBlock block("Mat", serializer);
    if (!block.found() || block.truncated())
        return false;
    std::string text;
    if (!block.read("str", &text))
        return false;
    // The result is ignored: a payload without a name is still accepted.
    if (name)
        block.read("name", name);
    if (str)
        *str = text;
    return true;
}

bool Material::pasteSubroutinePayload(uint32_t layer, const uint8_t* data, size_t size)
{
    std::string text;
    if (layer >= getLayerCount() || !readSubroutinePayload(data, size, &text, nullptr) || text.empty())
        return false;
    // On the base layer a subroutine of another kind may be replaced; on the layers above, the
    // flag for that is left out.
    subroutineFromString(text.c_str(), layer, layer == 0 ? CreateMissing | ReplaceMismatched : CreateMissing);
    return true;
}

void Material::scaleUnits(float factor)
{
    MaterialSubroutine* tex = mSubroutines[SlotTexture].get();
    // Written as !(factor > 0) so that NaN is turned away along with zero and negative factors.
    if (!tex || tex->getTextureMode() != TextureModeTriplanar || !(factor > 0.0f))
        return;
    for (uint32_t layer = 0; layer < getLayerCount(); ++layer) {
        MaterialSubroutineData* data = tex->getLayerData(layer);
        auto* transform = data ? data->fields.getAs<MatFieldTransform>("Transform", MatField::kTransform) : nullptr;
        if (!transform)
            continue;
        for (int i = 0; i < 3; ++i)
            transform->position[i] *= factor;
        transform->FireOnTransformChanging();
        // The projection moved: the tracer's projector data is stale.
        if (TraceableScene::editor)
            TraceableScene::editor->notifyProjectorsChanged();
    }
}

// Looks at the base layer's textures and takes the largest width and height separately: 16x4 and
// 8x8 give 16x8. With no texture it returns false and leaves both outputs alone.
bool Material::recommendExportResolution(uint32_t& width, uint32_t& height) const
{
    bool found = false;
    for (const auto& sub : mSubroutines) {
        const MaterialSubroutineData* data = sub ? sub->getLayerData(0) : nullptr;
        if (!data)
            continue;
        for (const auto& field : data->fields.fields()) {
            if (field->getType() != MatField::kTextures)
                continue;
            const TextureResourceSet* set = static_cast<MatFieldTextures&>(*field).getTextures();
            if (!set)
                continue;
            for (const auto& texture : set->getEntries()) {
                if (!texture)
                    continue;
                // A texture with flag 256 counts at half size, 2048 as 1024.
                const bool half = texture->getFlags() & 256;
                const uint32_t w = uint32_t(texture->getDesc().width) >> (half ? 1 : 0);
                const uint32_t h = uint32_t(texture->getDesc().height) >> (half ? 1 : 0);
                // The first texture overwrites the caller's values, so they need not be set
                // beforehand.
                width = found ? std::max(width, w) : w;
                height = found ? std::max(height, h) : h;
                found = true;
            }
        }
    }
    return found;
}

}  // namespace qorv
