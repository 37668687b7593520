/*
 * Renders a material on a unit hemisphere into small float targets and hands the pixels back for
 * tests to compare with computed values. render builds the geometry, binds the records of the
 * visible layers through bindLayers, and draws two passes: the first into a normal and an albedo
 * target, the second into a light target. Vertices are either pulled from raw buffers by the
 * shader or fed as mesh attributes. radiusAt and uvAt map a pixel back to its place on the sphere,
 * so they depend on the same camera and UV layout as render.
 */
#include "material/subroutines/PixelHarness.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/subroutines/AlbedoRecord.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/ShaderPermutation.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qorv {

using namespace rux::literals;

namespace {

// The hemisphere facing +Z (the camera looks down -Z), as pulled vertices: 20 floats
// each (position, normal, tangent, bitangent, two UV sets, colour) and three indices per
// triangle.
void hemisphere(float uvScale, bool mirrorSecondUv, std::vector<float>& vertices, std::vector<uint32_t>& indices)
{
    const uint32_t rings = 48, segments = 96;
    const float pi = 3.14159265358979f;
    for (uint32_t r = 0; r <= rings; ++r) {
        // theta from the pole (facing the camera) to the silhouette.
        const float theta = 0.5f * pi * float(r) / float(rings);
        // The seam column is emitted twice, at s = 0 and s = segments, so that u runs up to
        // uvScale there instead of jumping back to 0 inside the last quad.
        for (uint32_t s = 0; s <= segments; ++s) {
            const float phi = 2.0f * pi * float(s) / float(segments);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            // The tangent is the direction of growing phi, taken from the angle and not from
            // positions. It therefore stays unit length at the pole, where all vertices of ring 0
            // coincide. The bitangent is normal x tangent and points towards the pole, against
            // growing v.
            const float t[3] = {-std::sin(phi), std::cos(phi), 0.0f};
            const float b[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
            const float u = uvScale * float(s) / float(segments), v = uvScale * float(r) / float(rings);
            // Mirroring gives the second UV set values that differ from the first almost
            // everywhere, so a shader reading the wrong set shows in the pixels.
            const float u2 = mirrorSecondUv ? uvScale - u : u, v2 = mirrorSecondUv ? uvScale - v : v;
            // The order and offsets of these 20 floats are repeated in the slot table of meshOf,
            // so both have to change together.
            const float vertex[20] = {n[0], n[1], n[2], n[0], n[1], n[2], t[0], t[1], t[2], b[0],
                                      b[1], b[2], u,    v,    u2,   v2,   1.0f, 1.0f, 1.0f, 1.0f};
            vertices.insert(vertices.end(), vertex, vertex + 20);
        }
    }
    const uint32_t row = segments + 1;
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            // a and b are neighbours on one ring, c and d lie below them on the next. With 97
            // vertices per row, r = 1 and s = 2 give a = 99, b = 100, c = 196 and d = 197. On ring
            // 0 a and b coincide, so the first triangle of each quad there has no area.
            const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            const uint32_t quad[6] = {a, c, b, b, c, d};
            indices.insert(indices.end(), quad, quad + 6);
        }
}

// The pulled vertices as a mesh with a wireframe (each triangle's three edges), for the
// attribute path.
SmartReference<Mesh> meshOf(const std::vector<float>& vertices, const std::vector<uint32_t>& indices)
{
    MeshDesc desc;
    desc.vertexCount = uint32_t(vertices.size() / 20);
    desc.indexCount = uint32_t(indices.size());
    // Three edges of two indices each make six per triangle, twice its three indices.
    desc.wireframeIndexCount = 2 * desc.indexCount;
    SmartReference<Mesh> mesh(new Mesh(desc));
    std::copy(indices.begin(), indices.end(), mesh->indices);
    for (size_t t = 0; t < indices.size(); t += 3)
        for (size_t e = 0; e < 3; ++e) {
            mesh->wireframeIndices[2 * (t + e)] = indices[t + e];
            // The modulo closes the triangle: for e = 2 the edge runs from the third vertex back
            // to the first. Edges shared by two triangles are stored twice.
            mesh->wireframeIndices[2 * (t + e) + 1] = indices[t + (e + 1) % 3];
        }
    // word is the offset of the attribute within the 20 floats of a pulled vertex, so both vertex
    // paths draw from the same numbers.
    const struct {
        uint32_t slot, components, word;
    } slots[] = {{Mesh::AttribPosition, 3, 0},         {Mesh::AttribNormal, 3, 3},
                 {Mesh::AttribTangent, 3, 6},          {Mesh::AttribBitangent, 3, 9},
                 {Mesh::AttribTexCoord, 2, 12},        {Mesh::AttribTexCoordSecondary, 2, 14},
                 {Mesh::AttribColor, 4, 16}};
    for (const auto& s : slots) {
        float* out = mesh->allocAttrib(s.slot, s.components);
        for (uint32_t v = 0; v < desc.vertexCount; ++v)
            for (uint32_t c = 0; c < s.components; ++c)
                out[size_t(v) * s.components + c] = vertices[size_t(v) * 20 + s.word + c];
    }
    return mesh;
}

// A square colour target with 32-bit float channels, so read-back values are neither quantised nor
// cut off at 1.
struct Target {
    rux::Texture texture;
    bool create()
    {
        rux::TextureDesc d;
        d.width = d.height = PixelHarness::kSize;
        d.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        d.renderTarget = true;
        d.global = false;
        return texture.create(d);
    }
};

// Reads attachment `slot` of the bound output, top row first.
bool readBack(uint32_t slot, PixelHarnessImage& image)
{
    const uint32_t n = PixelHarness::kSize;
    std::vector<float> bottomUp(size_t(n) * n * 4);
    // Reads from the output that is bound at this moment, so it has to run before the output is
    // unbound. On failure the image is left as it was.
    if (!rux::Render::copyOutputToMemory(bottomUp.data(), rux::Rect{0, 0, n, n}, slot))
        return false;
    image.size = n;
    image.rgba.resize(bottomUp.size());
    // The copy delivers the bottom row first. Row y of the image comes from row n - 1 - y, which
    // matches the downward y that radiusAt and uvAt expect.
    for (uint32_t y = 0; y < n; ++y)
        std::memcpy(&image.rgba[size_t(y) * n * 4], &bottomUp[size_t(n - 1 - y) * n * 4], n * 4 * sizeof(float));
    return true;
}

}  // namespace

void PixelHarness::releaseDeviceObjects()
{
    // Uses the same name as render, so the textures released are those of the harness sky.
    SkyBoxResource::createConstant(kSkyName)->releaseTextures();
}

float PixelHarness::radiusAt(uint32_t x, uint32_t y)
{
    // Measures from the pixel centre to the centre of the target in units of the sphere's radius:
    // below 1 is on the sphere, above 1 is background.
    const float c = 0.5f * kSize;
    const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
    return std::sqrt(dx * dx + dy * dy) / kRadius;
}

// Displacement blocks and material records go through the same binder one after the other. The
// displacement bytes are therefore copied out and the parameters reset before the material records
// are written, which lets those start at offset 0.
void PixelHarness::bindLayers(Material& material, SceneRenderer& renderer, const RenderState& state, Binder& binder,
                              std::vector<uint8_t>& displacement,
                              const std::function<void(Binder&, uint32_t)>& extraRecords)
{
    displacement.clear();
    if (material.needsBindDisplacement(&renderer)) {
        for (uint32_t layer = 0; layer < material.getLayerCount(); ++layer) {
            if (!material.getLayerVisibility(layer))
                continue;
            const uint32_t before = binder.used;
            material.bindDisplacement(&renderer, binder, &state, layer);
            // The first layer that writes anything sets the stride, the distance from one layer's
            // record to the next. Hidden layers are skipped and take up no space.
            if (binder.stride == 0 && binder.used > before)
                binder.stride = uint16_t(binder.used - before);
        }
        displacement.assign(binder.params.data(), binder.params.data() + binder.used);
        // Never empty: a layer without blocks still binds a buffer.
        displacement.resize(std::max<size_t>(displacement.size(), 16), 0);
        binder.resetParams();
    }
    for (uint32_t layer = 0; layer < material.getLayerCount(); ++layer) {
        if (!material.getLayerVisibility(layer))
            continue;
        const uint32_t before = binder.used;
        material.bindParams(&renderer, binder, &state, layer, 0);
        if (extraRecords) {
            extraRecords(binder, layer);
            // Commits what the callback wrote before the size is measured, so that extra records
            // count towards the stride.
            binder.commit();
        }
        if (binder.stride == 0 && binder.used > before)
            binder.stride = uint16_t(binder.used - before);
    }
}

// Sets the frame inputs by name for the shader bound at the time, so it is called after bindShader
// in each pass. Tiles, displacement, white textures and lights are optional, and a null one is
// skipped.
void PixelHarness::bindPassInputs(const PassInputs& in)
{
    rux::Render::setParamBuf("bMaterialParams"_sp, in.records);
    if (in.tiles)
        rux::Render::setParamBuf("bTileDescs"_sp, in.tiles);
    if (in.displacement)
        rux::Render::setParamBuf("bDisplacementParams"_sp, in.displacement);
    rux::Render::setParamBuf("bMeshVertices"_sp, in.vertices);
    rux::Render::setParamBuf("bMeshIndices"_sp, in.indices);
    // The records start at the beginning of the buffer, which agrees with the parameter offset 0
    // used for the renderable draw.
    rux::Render::setParam1i("uMaterialRecord"_sp, 0);
    rux::Render::setParam1i("uLightCount"_sp, 0);
    rux::Render::setParamSamp("sMaterialSampler"_sp, in.sampler);
    rux::Render::setParamSamp("sMaterialClampSampler"_sp, in.sampler);
    if (in.white) {
        rux::Render::setParamTex("tOcclusion"_sp, in.white);
        rux::Render::setParamTex("tReflection"_sp, in.white);
        rux::Render::setParam1i("uOcclusionMask"_sp, 0);
        rux::Render::setParam1i("uReflectionCoverage"_sp, 0);
    }
    if (in.whiteArray)
        rux::Render::setParamTex("tShadow"_sp, in.whiteArray);
    if (in.lights)
        rux::Render::setParamBuf("bLightData"_sp, in.lights);
}

// Inverts the mapping of hemisphere for a uvScale of 1. A point half a radius straight above the
// centre has phi = pi / 2 and theta = asin(0.5) = pi / 6, giving u = 0.25 and v = 1/3. For another
// scale the caller multiplies both.
void PixelHarness::uvAt(uint32_t x, uint32_t y, float& u, float& v)
{
    const float pi = 3.14159265358979f;
    const float c = 0.5f * kSize;
    // Image rows run downwards, the sphere's +Y upwards.
    const float nx = (float(x) + 0.5f - c) / kRadius, ny = (c - float(y) - 0.5f) / kRadius;
    const float phi = std::atan2(ny, nx);
    // atan2 returns -pi..pi while the mesh counts phi from 0 to 2 pi, so the lower half is shifted
    // up: -pi / 2 becomes u = 0.75.
    u = (phi < 0.0f ? phi + 2.0f * pi : phi) / (2.0f * pi);
    // Without the limit, asin would return NaN for pixels outside the sphere. They get v = 1, the
    // silhouette.
    v = std::asin(std::min(std::sqrt(nx * nx + ny * ny), 1.0f)) / (0.5f * pi);
}

bool PixelHarness::render(Material& material, const Options& options, PixelHarnessResult& out, std::string& error)
{
    // Pulled vertices keep the harness free of vertex layouts.
    DefineShaderPermutation pull;
    pull.add("VERT_MESHPULL");
    // Merges the vertex path's define with the caller's optional permutation. It holds plain
    // pointers, so both must outlive the draws below.
    struct Combined : ShaderPermutation {
        const ShaderPermutation* a;
        const ShaderPermutation* b;
        void makeDesc(ShaderResourceDesc& desc) const override
        {
            a->makeDesc(desc);
            if (b)
                b->makeDesc(desc);
        }
        // The factor keeps two equal hashes from cancelling to 0 under the exclusive or.
        uint64_t getHash() const override { return a->getHash() ^ (b ? b->getHash() * 31 : 0); }
    } permutation;
    DefineShaderPermutation none;
    permutation.a = options.vertices == Options::Vertices::Pulled ? &pull : &none;
    permutation.b = options.permutation;

    material.build();
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    hemisphere(options.uvScale, options.mirrorSecondUv, vertices, indices);
    // The attribute path draws a mesh buffer through the renderer's renderable draw.
    const bool attributes = options.vertices == Options::Vertices::Attributes;
    MeshRenderable meshRenderable;
    SubMeshRenderable subMesh;
    if (attributes) {
        meshRenderable.meshBuffer = MeshBuffer::create(meshOf(vertices, indices), &material);
        if (!meshRenderable.meshBuffer) {
            error = "mesh buffer";
            return false;
        }
        // Matches the raster state below, which culls nothing either, so triangle winding has no
        // effect on the image in either path.
        meshRenderable.cullBackFaces = false;
        subMesh.meshRenderable = &meshRenderable;
        subMesh.material = SmartReference<Material>(&material);
        subMesh.range.firstIndex = 0;
        subMesh.range.indexCount = uint32_t(indices.size());
    }
    rux::Buffer vertexBuffer, indexBuffer;
    rux::BufferDesc vd;
    vd.type = rux::BUFFER_SHADER_RAW;
    vd.data = vertices.data();
    vd.size = vertices.size() * sizeof(float);
    // Copies the buffer type from the vertex description; just the data and size are replaced.
    rux::BufferDesc id = vd;
    id.data = indices.data();
    id.size = indices.size() * sizeof(uint32_t);
    if (!vertexBuffer.create(vd) || !indexBuffer.create(id)) {
        error = "mesh buffers";
        return false;
    }

    // Records of every visible layer, through the material's own binding.
    SceneRenderer renderer(MaterialRenderer::Raster);
    SceneRenderOptions renderOptions;
    // Agrees with the orthographic projection loaded further down.
    renderOptions.view.projection = View::kOrthographic;
    RenderState state(renderOptions);
    SkyBoxResource* sky = SkyBoxResource::createConstant(kSkyName);
    sky->setColor(options.skyRadiance, options.skyRadiance, options.skyRadiance);
    sky->brightness = 1.0f;
    sky->litView = matrix();
    state.skyResource = sky;
    // Runs after the harness defaults, so a test can override them, and before bindLayers, so the
    // records are written with its changes.
    if (options.setup)
        options.setup(renderOptions, state);
    Binder binder;
    std::vector<uint8_t> displacementBytes;
    bindLayers(material, renderer, state, binder, displacementBytes, options.extraRecords);
    std::unique_ptr<rux::Buffer> displacement;
    // Stays null when the material binds no displacement, and bindPassInputs then leaves that
    // parameter alone.
    if (!displacementBytes.empty()) {
        rux::BufferDesc dd;
        dd.type = rux::BUFFER_SHADER_RAW;
        dd.data = displacementBytes.data();
        dd.size = displacementBytes.size();
        displacement = std::make_unique<rux::Buffer>();
        if (!displacement->create(dd)) {
            error = "displacement buffer";
            return false;
        }
    }
    // A buffer is never empty.
    binder.reserve(16);
    // These 16 bytes go after the last layer, once the stride has been fixed, so they do not alter
    // the record layout.
    binder.pending = 16;
    binder.commit();
    std::unique_ptr<rux::Buffer> params = binder.createParamBufferGPU("pixel harness records", false,
                                                                      rux::BUFFER_SHADER_RAW);
    if (!params || !params->valid(false)) {
        error = "parameter buffer";
        return false;
    }
    // UDIM tile tables the records' texture words point into.
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    if (!tiles || !tiles->valid(false)) {
        error = "tile description buffer";
        return false;
    }

    rux::SamplerDesc sd;
    rux::Sampler sampler;
    if (!sampler.create(sd)) {
        error = "sampler";
        return false;
    }
    // The light passes' frame inputs: nothing occluded, reflected or shadowed, no lights.
    rux::Texture white, whiteArray;
    rux::Buffer lights;
    {
        // All bits set reads as 1 in each of the four channels. The 2D texture and the array are
        // filled from the same texel.
        const uint32_t texel = 0xFFFFFFFFu;
        rux::TextureDesc td;
        td.format = rux::PIXEL_FORMAT_BGRA8;
        td.global = false;
        rux::TextureDesc ad = td;
        ad.type = rux::TEXTURE_2D_ARRAY;
        rux::BufferDesc ld;
        ld.type = rux::BUFFER_SHADER_RAW;
        // One zeroed block gives the light buffer a valid size; uLightCount is 0, so it describes
        // no lights.
        const uint32_t none[4] = {};
        ld.data = none;
        ld.size = sizeof(none);
        if (!white.create(td, &texel) || !whiteArray.create(ad, &texel) || !lights.create(ld)) {
            error = "light pass inputs";
            return false;
        }
    }
    rux::RasterStateDesc rd;
    rd.cullMode = 0;
    rux::RasterState raster;
    rux::DepthStencilStateDesc dd;
    // Depth testing is not needed: seen along its axis, the hemisphere never covers itself. That
    // is also why the outputs have no depth attachment.
    dd.depthTest = 0;
    dd.depthWrite = 0;
    rux::DepthStencilState depth;
    if (!raster.create(rd) || !depth.create(dd)) {
        error = "states";
        return false;
    }

    // Camera: orthographic, looking down -Z, the unit sphere filling 90% of the target.
    const float half = float(kSize) / (2.0f * kRadius);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::push();
    rux::Mat::loadOrtho(-half, half, -half, half, -10.0f, 10.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();

    // The matrix stacks are pushed by now, so failures from here on set ok instead of returning,
    // and control always reaches the pops at the end.
    bool ok = true;
    // Draws the hemisphere once into the bound output. The shader is bound first because the
    // uniforms and inputs that follow are set for it, and a shader that does not build ends the
    // pass before anything is drawn.
    auto drawPass = [&](MaterialPass pass) {
        if (!material.bindShader(pass, &permutation)) {
            error = "the shader of pass " + std::to_string(pass) + " did not build";
            return false;
        }
        // Takes the size from the current output, so the caller has to bind that before calling.
        rux::Render::setViewRect(rux::Render::getOutputRect());
        material.bindUniforms(pass, &state, 0);
        // The attribute path binds nothing of its own for the mesh: a pass that pulls
        // vertices there reads what the renderable draw binds, as in the renderers.
        bindPassInputs({.records = params.get(), .tiles = tiles.get(), .displacement = displacement.get(),
                        .vertices = attributes ? nullptr : &vertexBuffer,
                        .indices = attributes ? nullptr : &indexBuffer, .sampler = &sampler,
                        .white = &white, .whiteArray = &whiteArray, .lights = &lights});
        if (attributes) {
            RenderableInfo info(&subMesh, 0, 0, 0.0f);
            info.paramOffset = 0;
            SceneRenderer::drawRenderable(pass, state, info, &raster);
            return true;
        }
        // Pulled vertices need no layout: the shader fetches from the raw buffers, and the draw
        // count is the number of indices.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(uint32_t(indices.size()));
        return true;
    };

    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depth);
    {
        Target normal, albedo;
        rux::OutputDesc od;
        // The attachment order fixes the read-back slots: 0 is the normal and 1 the albedo.
        od.attachments[0].texture = &normal.texture;
        od.attachments[1].texture = &albedo.texture;
        rux::Output output;
        if (!normal.create() || !albedo.create() || !output.create(od)) {
            error = "prepass targets";
            ok = false;
        } else {
            rux::Render::setOutput(&output);
            rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
            // The chain stops at the first failure, so after an unsuccessful run some images in
            // the result may be filled and others not.
            ok = drawPass(options.firstPass) && readBack(0, out.prepassNormal) && readBack(1, out.prepassAlbedo);
            rux::Render::setOutput(nullptr);
        }
    }
    // The light pass runs just when the first pass was drawn and read back. It has its own single
    // target, cleared to 0, so pixels off the sphere stay 0.
    if (ok) {
        Target color;
        rux::Output output;
        if (!color.create() || !output.create(&color.texture, nullptr)) {
            error = "light target";
            ok = false;
        } else {
            rux::Render::setOutput(&output);
            rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
            ok = drawPass(options.secondPass) && readBack(0, out.light);
            rux::Render::setOutput(nullptr);
        }
    }
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::finish();
    // Undoes the three pushes in reverse order. Each stack has to be selected before its pop, and
    // the model stack is selected again afterwards.
    for (int mode : {rux::Mat::MODEL, rux::Mat::VIEW, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::pop();
    }
    rux::Mat::setMode(rux::Mat::MODEL);
    return ok;
}

// Saves an image for a person to look at. Without the environment variable there is nothing to do,
// which counts as success, so tests can call it unconditionally.
bool PixelHarness::writeJudgedImage(const PixelHarnessImage& image, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return true;
    if (!name || !*name)
        return false;
    // The name becomes part of a file path, so it is limited to letters, digits, underscore and
    // hyphen; "a/b" or "x.exr" is refused. The cast matters because isalnum is undefined for
    // negative char values.
    for (const char* c = name; *c; ++c)
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '-')) {
            Log::error("refusing the test image name \"%s\"", name);
            return false;
        }
    SmartReference<Image> out = Image::create(ImageDesc(image.size, image.size, ImageFormat::RGBA_FLOAT32), name);
    // The copy below uses the image's own data size, so that size must equal the source's.
    if (!out || out->getDataSize() != image.rgba.size() * sizeof(float))
        return false;
    std::memcpy(out->getData(), image.rgba.data(), out->getDataSize());
    const std::string path = std::string(folder) + "/" + name + ".exr";
    return ImageLoader::writeFile(out.get(), path.c_str());
}

}  // namespace qorv
