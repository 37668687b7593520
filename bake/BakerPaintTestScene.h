/*
 * Gives the painter's device tests a ready window, a quad with known UVs and helpers to build mask
 * targets and read their texels. SetUp() starts the editor and fetches the window, a test then
 * calls addQuad() and canvas(), and TearDown() takes everything down while the device still
 * exists. The fixture owns the editor; window, mesh and sub are plain pointers into it and must
 * not be used once it has stopped.
 */
#pragma once

// The mask painter's device tests: a device, a headless editor with the baker's windows
// and a quad to paint on.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "bake/BakerMapWindows.h"
#include "bake/BakerPaintWindow.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/Editor.h"
#include "scene/EditorTestSupport.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace qorv::test {

// The first channel of a 16-bit mask texel as 0..1.
inline float bakerPaintValue(const Image& image, uint32_t x, uint32_t y) {
    uint16_t value = 0;
    // Copied bytewise, so the texel's address needs no alignment. The offset takes 2 bytes a
    // texel, so the image must have a single 16-bit channel.
    std::memcpy(&value, image.getData() + (uint64_t)y * image.getRowSize() + x * 2u, 2);
    return value / 65535.0f;
}

// No material or texture is set here, so a test that needs either must add it to the result.
inline BakerPaintWindowTarget bakerPaintTarget(uint8_t fill, UDIMTile tile = {}) {
    BakerPaintWindowTarget target;
    target.image = SmartReference<BakerPaintImageRef>(
        new BakerPaintImageRef(tile, BakerDestinationSceneObject::makeMaskImage(fill)));
    target.name = "mask";
    target.tile = tile;
    return target;
}

// A device and a headless editor with the baker's windows; addQuad makes `mesh`, a unit
// quad at height z whose UVs cover [0, 0.5]^2 moved by uShift, below `parent` (the
// scene's root when null).
class BakerPaintTest : public rux::test::GpuTest {
protected:
    void SetUp() override {
        rux::test::GpuTest::SetUp();
        // The base may skip the test or fail; then no editor is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        editor = testing::startTestEditor([] { registerBakerWindows(); });
        window = editor->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            window = nullptr;
            mesh = nullptr;
            testing::stopTestEditor(editor, [] {});
            // The cached textures and programs are released before the base's TearDown(), and the
            // current program is unset after them.
            Resource::clearCache(TextureResource::kType);
            Resource::clearCache(ShaderResource::kType);
            rux::Render::setShader(nullptr);
        }
        rux::test::GpuTest::TearDown();
    }

    void addQuad(SceneObject* parent = nullptr, float z = 0.0f, Material* material = nullptr, float uShift = 0.0f) {
        Scene* scene = editor->getScene();
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = "Quad";
        if (parent)
            parent->addChild(object.get(), false);
        else
            scene->addObject(object);
        const float positions[12] = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z};
        // With uShift 0 the corner (1, 1, z) has UV (0.5, 0.5), so UV (0.25, 0.25) lies at (0.5,
        // 0.5, z). A uShift of 0.5 moves the quad to u 0.5..1.
        const float uvs[8] = {uShift, 0, uShift + 0.5f, 0, uShift + 0.5f, 0.5f, uShift, 0.5f};
        const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        // Room for 6 indices, 4 vertices and 8 wireframe indices, matching the arrays above.
        SmartReference<Mesh> data(new Mesh(MeshDesc{6, 4, 8, false}));
        std::memcpy(data->allocIndices(6), triangles, sizeof(triangles));
        std::memcpy(data->allocWireframeIndices(8), edges, sizeof(edges));
        std::memcpy(data->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof(positions));
        std::memcpy(data->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof(uvs));
        std::memcpy(data->allocAttrib(Mesh::AttribNormal, 3), normals, sizeof(normals));
        // A failure here only leaves addQuad(): the test goes on, and mesh and sub keep their
        // earlier values.
        ASSERT_TRUE(object->setMesh(data, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
        object->addChild(part.get(), false);
        part->setSubMesh(SmartReference<Material>(material), 0, 6, 0, 8);
        scene->update();
        // These point to the newest quad; a test with several must keep the earlier pointers
        // itself.
        mesh = object.get();
        sub = part.get();
    }

    // The canvas laid out at 512 x 512 points over the whole texture.
    BakerPaintSurface& canvas() {
        // At zoom 1 the point (128, 128) is UV (0.25, 0.25), the middle of an unshifted quad.
        BakerPaintSurface& surface = window->getCanvas();
        surface.setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
        return surface;
    }

    std::unique_ptr<Editor> editor;
    BakerPaintWindow* window = nullptr;
    MeshSceneObject* mesh = nullptr;
    SubMeshSceneObject* sub = nullptr;
};

}  // namespace qorv::test
