// The palette's thumbnails on the device: a tile shows its thumbnail only once a picture
// was drawn into it. A new render target holds whatever its memory held, and the first
// draw is put off while the material's shaders compile (a new material showed stripes
// of another picture's bytes for a second).

#include "scene/MaterialPalette.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "material/MaterialSet.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class MaterialPaletteThumbnailGpu : public rux::test::GpuTest {};

TEST_F(MaterialPaletteThumbnailGpu, ATileShowsItsThumbnailOnlyOnceOneWasDrawn)
{
    // Stands in for the material previewer: draws nothing while `pending` (as while
    // compiles run), else clears the output to a colour.
    uint32_t pending = 7;
    int draws = 0;
    const MaterialPalette::ThumbnailRenderer saved = MaterialPalette::thumbnails;
    MaterialPalette::thumbnails.makePreviewer = [] { return SmartReference<SmartReferenceObject>(new SmartReferenceObject()); };
    MaterialPalette::thumbnails.draw = [&](SmartReferenceObject*, const SmartReference<Material>&, rux::Output* output,
                                           bool, bool) -> uint32_t {
        ++draws;
        if (pending)
            return pending;
        rux::Render::setOutput(output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.2f, 0.4f, 0.6f, 1.0f);
        return 0;
    };
    MaterialPalette::thumbnails.ready = [&](uint32_t transaction) { return transaction != pending; };

    SmartReference<Scene> scene(new Scene(nullptr, true));
    ASSERT_TRUE(scene->materials.create("Slate", MaterialSet::getDefaultMaterial(), true));
    SmartReference<MaterialPalette> palette(new MaterialPalette(scene.get()));
    palette->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 400.0f));
    palette->setViewMode(1);
    palette->rebuildList(false);
    int32_t slate = -1;
    for (size_t i = 0; i < palette->getMaterialRefs().size(); ++i)
        if (palette->getMaterialRefs()[i]->name == "Slate")
            slate = int32_t(i);
    ASSERT_GE(slate, 0);
    GUIRect tile, thumbnail, label;
    ASSERT_TRUE(palette->findMaterialBounds(slate, tile, thumbnail, label));

    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
    auto* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    // Points as pixels over the recorder's 800 x 600 view, as a frame sets them up.
    const auto placeMatrices = [](bool push) {
        for (int mode : {rux::Mat::PROJECTION, rux::Mat::VIEW, rux::Mat::MODEL}) {
            rux::Mat::setMode(mode);
            if (!push) {
                rux::Mat::pop();
                continue;
            }
            rux::Mat::push();
            if (mode == rux::Mat::PROJECTION)
                rux::Mat::loadOrtho(0.0f, 800.0f, 0.0f, 600.0f, -1.0f, 1.0f, 0.0f);
            else
                rux::Mat::loadIdentity();
        }
    };
    placeMatrices(true);
    // Draws of the palette's one frame that lay a rectangle on the thumbnail's place.
    const auto thumbnailDraws = [&] {
        recorder->draws.clear();
        GUIDraw::beginScene(false);
        palette->drawSelf();
        GUIDraw::endScene();
        int n = 0;
        for (const GUIDrawRecorder::Draw& d : recorder->draws)
            for (const GUIRect& r : d.rects)
                n += r.getX0() == thumbnail.getX0() && r.getY0() == thumbnail.getY0() &&
                             r.getX1() == thumbnail.getX1() && r.getY1() == thumbnail.getY1()
                         ? 1
                         : 0;
        return n;
    };
    const MaterialPalette::MaterialRef& ref = *palette->getMaterialRefs()[size_t(slate)];

    EXPECT_EQ(thumbnailDraws(), 0) << "the first draw was put off: nothing is shown";
    EXPECT_GE(draws, 1);
    EXPECT_TRUE(ref.thumbnail.valid(false));
    EXPECT_TRUE(ref.thumbnailDirty);
    EXPECT_EQ(thumbnailDraws(), 0) << "still pending";

    pending = 0;
    EXPECT_EQ(thumbnailDraws(), 1) << "drawn once the compiles are done";
    EXPECT_FALSE(ref.thumbnailDirty);

    // A later draw put off again keeps the picture drawn before.
    palette->getMaterialRefs()[size_t(slate)]->thumbnailDirty = true;
    pending = 9;
    EXPECT_EQ(thumbnailDraws(), 1);

    // A new size is a new texture: nothing shown until it is drawn.
    palette->setViewMode(2);
    palette->rebuildList(false);
    ASSERT_TRUE(palette->findMaterialBounds(slate, tile, thumbnail, label));
    EXPECT_EQ(thumbnailDraws(), 0);
    pending = 0;
    EXPECT_EQ(thumbnailDraws(), 1);

    placeMatrices(false);
    GUIDraw::setBackend(nullptr);
    MaterialPalette::thumbnails = saved;
}

}  // namespace
}  // namespace qorv
