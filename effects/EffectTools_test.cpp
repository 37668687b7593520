/*
 * Checks which viewport tools each kind of effect hands out, and in what order, by flattening the
 * list into a string of four-character codes. Tests that expect selection tools call
 * registerPaintTools() first, since those tools are allocated by code. The gizmo tests go further
 * and follow a tool to its target, to see that it moves the effect's own projector or direction.
 * The requested tool is shared global state, so the test that reads it clears it before and after.
 */
#include "effects/Effect3D.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectPaint.h"
#include "effects/GeneratorPanelTestSupport.h"
#include "paint/VPToolPaintSelect.h"
#include "render/ToolState.h"
#include "viewport/VPProjectorTools.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

std::string effectToolCodes(const std::vector<SmartReference<VPTool>>& tools)
{
    std::string text;
    for (const SmartReference<VPTool>& tool : tools) {
        const uint32_t c = tool->getType();
        // The type packs its letters with the first in the highest byte, so 0x4C504D53 becomes
        // "LPMS ". Every code is followed by a space, which is why the constants below end in one.
        text += {char(c >> 24), char(c >> 16), char(c >> 8), char(c), ' '};
    }
    return text;
}

const char* const kSelectionCodes = "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ";
// Same order in which placeProjectorAndSelectionTools adds them: translation, rotation, scale,
// then the combined transform.
const char* const kProjectorCodes = "PTRS PROT PSCL PFUL ";

TEST(EffectTools, GeneratorsOfferTheProjectorGizmosOutsideUVPlacement)
{
    registerPaintTools();
    struct Case {
        // Four letters and the terminating null.
        char code[5];
        bool movable;  // whether a placement other than UV brings the gizmos
    };
    const Case cases[] = {
        {"CXRD", true}, {"TURB", true}, {"CELL", true}, {"PRLN", true}, {"CLDS", true}, {"VRNI", true},
        {"TILE", true}, {"GRPJ", true}, {"DIRT", false}, {"SCRT", false}, {"INVT", false},
        {"BLUR", false},  // its projector is neither stored nor hashed: nothing to move
    };
    // Held as a std::string so that a constant can be prepended with +; two plain character
    // pointers cannot be added.
    const std::string selection = kSelectionCodes;
    for (const Case& c : cases) {
        SmartReference<Effect> effect = allocateEffectByType(effectTypeCode(c.code), nullptr);
        ASSERT_NE(effect, nullptr) << c.code;
        // Null for effects without a projector. They still go through all three modes and must
        // give the same list each time. A case marked movable has to be an Effect3D, because its
        // projector is dereferenced below.
        auto* projected = dynamic_cast<Effect3D*>(effect.get());
        for (uint32_t mode : {uint32_t(Projector::UV), uint32_t(Projector::Positional), uint32_t(Projector::TriPlanar)}) {
            if (projected)
                projected->projector.mode = Projector::Mode(mode);
            std::vector<SmartReference<VPTool>> tools;
            effect->placeTools(tools);
            const bool gizmos = c.movable && mode != Projector::UV;
            EXPECT_EQ(effectToolCodes(tools), gizmos ? kProjectorCodes + selection : selection)
                << c.code << " in mode " << mode;
            // Each gizmo moves this effect's projector through a target of its own.
            for (size_t i = 0; gizmos && i < 4; ++i) {
                auto* gizmo = dynamic_cast<VPToolProjectorBase*>(tools[i].get());
                ASSERT_NE(gizmo, nullptr) << c.code;
                auto* target = dynamic_cast<ToolTargetLayerProjectProjector*>(gizmo->getProjectorTarget());
                ASSERT_NE(target, nullptr) << c.code;
                EXPECT_EQ(target->getProjector(), &projected->projector) << c.code;
                if (i > 0) {
                    // Compares each gizmo's target with the one before it; a shared target would
                    // tie the gizmos' states together.
                    EXPECT_NE(gizmo->getTarget(), static_cast<VPToolTransform*>(tools[i - 1].get())->getTarget());
                }
            }
        }
    }
}

TEST(EffectTools, AFillOffersTheGizmosInItsBoxedPlacements)
{
    registerPaintTools();
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), nullptr);
    ASSERT_NE(made, nullptr);
    auto* fill = dynamic_cast<EffectFill*>(made.get());
    ASSERT_NE(fill, nullptr);
    const std::string selection = kSelectionCodes;
    // Positional is where a fill differs from the generators above: they offer gizmos there and a
    // fill does not.
    for (Projector::Mode mode : {Projector::TriPlanar, Projector::Planar, Projector::UV, Projector::Positional}) {
        fill->getSurface().projector.mode = mode;
        std::vector<SmartReference<VPTool>> tools;
        fill->placeTools(tools);
        const bool boxed = mode == Projector::TriPlanar || mode == Projector::Planar;
        EXPECT_EQ(effectToolCodes(tools), boxed ? kProjectorCodes + selection : selection) << mode;
    }
}

// A paint layer replaces the list altogether: no selection tools and no gizmos, so this test needs
// no registration.
TEST(EffectTools, APaintLayerOffersItsPaintingToolsInTheirOrder)
{
    EffectPaint paint;
    std::vector<SmartReference<VPTool>> tools;
    paint.placeTools(tools);
    EXPECT_EQ(effectToolCodes(tools), "LPNT LPER CLST SMDG GRDT FLFL ")
        << "painter, eraser, clone stamp, smudge, gradient, flood fill";
}

TEST(EffectTools, CustomDirectionPutsItsGizmoFirstAndAsksForTheRotationTool)
{
    registerPaintTools();
    EffectDirection direction;
    {
        // The inner scope releases these tools before the effect is given a project.
        std::vector<SmartReference<VPTool>> tools;
        direction.placeTools(tools);
        EXPECT_EQ(effectToolCodes(tools), kSelectionCodes);
        EXPECT_EQ(direction.getDirectionTool(), nullptr) << "no project, no gizmo";
    }
    GeneratorPanelProject home(direction);
    direction.customRotation = vec4(30.0f, 40.0f, 50.0f, 1.0f);

    std::vector<SmartReference<VPTool>> tools;
    // Cleared first, so the zero checked below shows that placing tools in Up-Down mode requests
    // nothing.
    VPTool::requestTool(0);
    direction.placeTools(tools);
    EXPECT_EQ(effectToolCodes(tools), kSelectionCodes) << "Up-Down has no gizmo in the list";
    ASSERT_NE(direction.getDirectionTarget(), nullptr);
    EXPECT_TRUE(direction.getDirectionTarget()->locked());
    EXPECT_TRUE(direction.getDirectionTarget()->empty());
    EXPECT_EQ(VPTool::requestedTool(), 0u);

    direction.setDirectionType(EffectDirection::Custom);
    // placeTools appends, so the earlier list has to be emptied or the count would include it.
    tools.clear();
    direction.placeTools(tools);
    // One direction gizmo and the eight selection tools.
    ASSERT_EQ(tools.size(), 9u);
    EXPECT_EQ(tools[0].get(), direction.getDirectionTool()) << "the gizmo comes first";
    EXPECT_EQ(effectToolCodes(tools), std::string("ROT8 ") + kSelectionCodes);
    EXPECT_EQ(VPTool::requestedTool(), VPToolRotationOnly::kType);
    EXPECT_FALSE(direction.getDirectionTarget()->locked());
    VPTool::requestTool(0);

    // The gizmo turns the stored custom direction, which the shader's vector follows.
    const vec3 before = direction.directionVector();
    // These are the up axis turned 50 degrees about Z, 30 about X, then 40 about Y: x is sin40 *
    // sin30 * cos50 - cos40 * sin50 = 0.2066 - 0.5868 = -0.3802.
    EXPECT_NEAR(before.x, -0.380236f, 1e-4f) << "the new gizmo keeps the custom angles";
    EXPECT_NEAR(before.z, 0.738606f, 1e-4f);
    matrix quarter;
    quarter.rotate(90.0f, 1);
    // The transform replaces the custom angles and is not added to them. A turn about Y alone
    // leaves the up axis where it is, hence (0, 1, 0).
    direction.getDirectionTarget()->setTransform(quarter);
    const vec3 turned = direction.directionVector();
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_NE(direction.getHash(2, UDIMTile{}), 0u);
    const uint64_t h = direction.getHash(2, UDIMTile{});
    // The identity leaves the up axis in place just as the quarter turn did, so the hash has to
    // cover the rotation itself and not only the resulting vector.
    direction.getDirectionTarget()->setTransform(matrix());
    EXPECT_NE(direction.getHash(2, UDIMTile{}), h) << "a turn of the gizmo recomposites";
}

} // namespace
} // namespace qorv
