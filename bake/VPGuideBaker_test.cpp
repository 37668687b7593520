// The cage guide on the device: the selected destination's cage drawn from above into
// a small target and measured in the pixels read back.
#include "bake/VPGuideBaker.h"

#include "bake/BakerProjectTestScene.h"
#include "bake/VPGuideBakerTestDraw.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/LightSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kCageTargetSize = test::kBakerGuideTargetSize;

// Looks down on [-0.5, 1.5]^2 of the z = 0 plane: 32 pixels a unit, x = 0 at pixel 16.
class BakerCageGuideTest : public test::BakerProjectScene {
protected:
    void SetUp() override {
        test::BakerProjectScene::SetUp();
        if (IsSkipped())
            return;
        mDestination = static_cast<BakerDestinationSceneObject*>(mProject->children[0]->children[1].get());
        mDestination->bakeOffsetMin = 0.0f;
        mDestination->bakeOffsetMax = 0.25f;
        mDestination->cageOpacity = 0.5f;
        // Without a smooth cage the rays leave along the vertex normals: sideways here,
        // so the cage shows beside the quad instead of over it.
        mProject->smoothCage = false;
        mScene->root->addChild(mLow, false);
        mLow = addRockQuad("Rock_low", 0.0f, nullptr, 0.0f, vec3(1.0f, 0.0f, 0.0f));
        mDestination->addChild(mLow, false);
        mScene->update();
    }

    std::vector<uint8_t> drawGuide() {
        mGuide.drawCount = 0;
        return test::bakerDrawGuideFromAbove(mGuide, mScene.get());
    }

    // Pixel (x, 32): the middle row, clear of the quad's diagonal at the columns used.
    static const uint8_t* midRow(const std::vector<uint8_t>& pixels, int x) {
        return &pixels[(size_t(kCageTargetSize / 2) * kCageTargetSize + x) * 4];
    }

    VPGuideBaker mGuide;
    BakerDestinationSceneObject* mDestination = nullptr;
};

// The filled cage sits where the bake casts from: the quad pushed 0.25 along its
// normals, at opacity 0.5^3 in the colour halfway between the two (neutral mask).
TEST_F(BakerCageGuideTest, TheCageIsTheMeshPushedOutToTheLargestOffset) {
    mScene->selection = {SmartReference<SceneObject>(mDestination)};
    const std::vector<uint8_t> pixels = drawGuide();
    EXPECT_GT(mGuide.drawCount, 0u);
    const uint8_t* inside = midRow(pixels, 52);   // x = 1.125: only the pushed-out cage
    const uint8_t* before = midRow(pixels, 20);   // x = 0.125: the quad, not its cage
    const float a = VPGuideBaker::filledCageAlpha(0.5f);
    EXPECT_FLOAT_EQ(a, 0.125f);
    const float expected[3] = {0.685f * a * 255.0f, 0.535f * a * 255.0f, 0.225f * a * 255.0f};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(inside[c], expected[c], 3.0) << "channel " << c;
    EXPECT_EQ(before[0] + before[1] + before[2], 0) << "nothing where the quad lies but its cage does not";
}

// An automatic range is shown as the bake uses it (1/32 of the quad's half side), not as
// the stored marker value, which would put the cage a million units away.
TEST_F(BakerCageGuideTest, AnAutomaticRangeIsShownAsTheBakeUsesIt) {
    mDestination->bakeOffsetMin = mDestination->bakeOffsetMax = BakerDestinationSceneObject::kAutomaticOffset;
    mScene->selection = {SmartReference<SceneObject>(mDestination)};
    const std::vector<uint8_t> pixels = drawGuide();
    const uint8_t* onMesh = midRow(pixels, 20);
    EXPECT_GT(onMesh[0] + onMesh[1] + onMesh[2], 0) << "the cage lies just beside the quad";
    const uint8_t* far = midRow(pixels, 52);
    EXPECT_EQ(far[0] + far[1] + far[2], 0);
}

// A custom cage is drawn at its own place with a black mask (the first colour), and the
// destination's own meshes are not seen.
TEST_F(BakerCageGuideTest, ACustomCageIsDrawnWhereItIs) {
    SmartReference<BakerDestinationCageSceneObject> cage(new BakerDestinationCageSceneObject(mScene.get()));
    mDestination->addChild(cage.get(), false);
    cage->addChild(addRockQuad("cage", 0.0f, nullptr), false);
    mScene->update();
    mScene->selection = {SmartReference<SceneObject>(mDestination)};
    const std::vector<uint8_t> pixels = drawGuide();
    const uint8_t* onCage = midRow(pixels, 20);
    EXPECT_NEAR(onCage[0], 0.9f * 0.125f * 255.0f, 3.0);
    EXPECT_NEAR(onCage[1], 0.1f * 0.125f * 255.0f, 3.0);
    const uint8_t* pushed = midRow(pixels, 52);
    EXPECT_EQ(pushed[0] + pushed[1] + pushed[2], 0) << "the destination's meshes are not pushed out and shown";
}

// A painted offset mask moves the cage: all black keeps it on the mesh (no offset)
// and gives it the first colour.
TEST_F(BakerCageGuideTest, TheOffsetMaskPlacesAndColoursTheCage) {
    mDestination->masks.resize(1);
    mDestination->masks[0].offset.image = SmartReference<BakerPaintImageRef>(
        new BakerPaintImageRef(UDIMTile{0, 0}, BakerDestinationSceneObject::makeMaskImage(0)));
    mScene->selection = {SmartReference<SceneObject>(mDestination)};
    const std::vector<uint8_t> pixels = drawGuide();
    const uint8_t* onMesh = midRow(pixels, 20);
    EXPECT_NEAR(onMesh[0], 0.9f * 0.125f * 255.0f, 3.0);
    EXPECT_NEAR(onMesh[1], 0.1f * 0.125f * 255.0f, 3.0);
    const uint8_t* pushed = midRow(pixels, 52);
    EXPECT_EQ(pushed[0] + pushed[1] + pushed[2], 0) << "no offset where the mask is black";
}

// What shows nothing, and whether the interface asks for exact depth.
TEST_F(BakerCageGuideTest, OnlyASelectionOfDestinationsShowsCages) {
    SmartReference<LightSceneObject> light(new LightSceneObject(mScene.get()));
    mScene->addObject(light);
    const SmartReference<SceneObject> destination(mDestination);
    struct Case {
        const char* what;
        std::vector<SmartReference<SceneObject>> selection;
        uint32_t geometryMode;
        bool showOffset, showSkew;
        bool cage, rays, accurateDepth;
    };
    const Case cases[] = {
        {"a destination", {destination}, 0, true, false, true, false, true},
        {"a destination and a light", {destination, light}, 0, true, true, false, false, false},
        {"nothing selected", {}, 0, true, true, false, false, false},
        {"low to low", {destination}, 1, true, true, false, false, true},
        {"both displays off", {destination}, 0, false, false, false, false, false},
        {"the ray display alone", {destination}, 0, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mScene->selection = c.selection;
        mProject->geometryMode = c.geometryMode;
        mDestination->showOffset = c.showOffset;
        mDestination->showSkew = c.showSkew;
        VPDrawParams params;
        params.scene = mScene.get();
        EXPECT_EQ(mGuide.interfaceNeedsAccurateDepth(params), c.accurateDepth);
        mGuide.skewPassCount = 0;
        const std::vector<uint8_t> pixels = drawGuide();
        EXPECT_EQ(mGuide.drawCount > 0, c.cage);
        EXPECT_EQ(mGuide.skewPassCount, c.rays ? 1u : 0u);
        // Both displays start where the bake casts from: the quad pushed out sideways.
        const uint8_t* inside = midRow(pixels, 52);
        EXPECT_EQ(inside[0] + inside[1] + inside[2] > 0, c.cage || c.rays);
        const uint8_t* before = midRow(pixels, 20);
        EXPECT_EQ(before[0] + before[1] + before[2], 0);
    }
}

// The project's "Smooth Cage" decides whether the meshes carry cage directions.
TEST_F(BakerCageGuideTest, PreparingFollowsTheSmoothCageSetting) {
    for (bool smooth : {true, false, true}) {
        mProject->smoothCage = smooth;
        VPGuideBaker::prepareMeshes(*mDestination);
        EXPECT_EQ(mLow->getMesh()->attrib(Mesh::AttribBakeDirection) != nullptr, smooth);
        EXPECT_TRUE(mLow->getRenderable().meshBuffer->mBakeLayout.valid(false));
    }
    EXPECT_EQ(VPGuideBaker::findProject(*mDestination), mProject.get());
    EXPECT_EQ(VPGuideBaker::findProject(*mProject), nullptr);
}

}  // namespace
}  // namespace qorv
