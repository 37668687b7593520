/*
 * Runs layer, slot, group and texture calls on a Material and checks the structures that have to
 * follow its layer list: the data in each subroutine, the compositor settings and the animator's
 * groups. Most tests start from defaultModelMaterial and choose a composition mode before adding
 * layers. Where events matter, an EventCapture is created after the setup so that earlier changes
 * don't count. expectAnimatorInStep rebuilds the expected tree from the material and compares it
 * by name and order. The last test decodes plain image files and uses no material.
 */
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace qorv;
using qorv::testing::EventCapture;
using qorv::testing::TestDataClasses;
using qorv::testing::TextureSlotData;

namespace {

SmartReference<Material> defaultModelMaterial()
{
    SmartReference<Material> m(new Material());
    // EXPECT rather than ASSERT, because the fatal form returns without a value and gtest allows
    // it only in void functions.
    EXPECT_TRUE(m->fromString(getDefaultMaterialText()));
    return m;
}

// The animator's tree follows the material: a group per layer with its name, holding
// "Compositor" and the display name of each slot with editable fields, in slot order.
void expectAnimatorInStep(Material& m)
{
    MaterialAnimator& animator = m.getAnimator();
    // The fatal checks guard the lines below: a null root or a missing group would otherwise be
    // dereferenced. They return from this helper alone, and the calling test goes on.
    ASSERT_NE(animator.root(), nullptr);
    ASSERT_EQ(animator.root()->children.size(), size_t(m.getLayerCount()));
    for (uint32_t layer = 0; layer < m.getLayerCount(); ++layer) {
        std::vector<std::string> expected, have;
        const MaterialLayerCompositor::LayerSettings* settings = m.getCompositor()->getLayerSettings(layer);
        if (settings && MaterialAnimator::numEditableFields(&settings->fields, true) > 0)
            expected.push_back("Compositor");
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const MaterialSubroutine* s = m.getSubroutine(slot);
            const MaterialSubroutineData* data = s ? s->getLayerData(layer) : nullptr;
            if (data && MaterialAnimator::numEditableFields(&data->fields, layer == 0) > 0)
                expected.push_back(s->getClassDisplayName());
        }
        const PropertyGroup* group = animator.layerGroup(layer);
        EXPECT_EQ(group->name, m.getLayerName(layer)) << layer;
        for (const PropertyGroup* child : group->children)
            have.push_back(child->name);
        EXPECT_EQ(have, expected) << "layer " << layer;
    }
}

}  // namespace

TEST(Material, NewMaterialState)
{
    SmartReference<Material> m(new Material());
    EXPECT_EQ(m->getLayerCount(), 1u);
    EXPECT_EQ(m->getLayerName(0), "Base Material");
    EXPECT_TRUE(m->getLayerVisibility(0));
    EXPECT_EQ(m->getTextureMode(), TextureModeUV);
    float scale[4];
    m->getTextureScale(scale);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(scale[1], 1.0f);
    EXPECT_EQ(scale[2], 0.0f);
    EXPECT_EQ(scale[3], 0.0f);
    EXPECT_EQ(m->getUVChannels(), 1u);
    EXPECT_EQ(m->getCompositor()->getCompositionMode(), LayeringNone);
    // The loop runs one past the 16 slots: index 16 is out of range and has to give null like an
    // empty slot.
    for (uint32_t slot = 0; slot < 17; ++slot)
        EXPECT_EQ(m->getSubroutine(slot), nullptr);
    // With no subroutines nothing is mixed in, so the hash is still the FNV starting value.
    EXPECT_EQ(m->getHash(), 0xcbf29ce484222325ull);
    // Callbacks never installed: uses of them do nothing.
    m->subroutineLayerDataChanged(0);
}

TEST(Material, BecomingLayeredReplacesSingleLayerClasses)
{
    SmartReference<Material> m = defaultModelMaterial();
    bool changed = false;
    m->setSubroutine("Detail Normals", 1, &changed, true);
    ASSERT_TRUE(changed);
    m->setCompositionMode(LayeringMask);
    EventCapture events;
    EXPECT_EQ(m->addLayer(1), 1);
    EXPECT_EQ(m->getSubroutine(1)->getClassName(), "SRSurfaceNormalMap");
    // Reads the captured events anew on each call, so clearing them starts a new count. Bit n of
    // changeBits stands for slot n: slot 1 gives 2, and the texture slot 14 gives 16384 in a later
    // test.
    auto slotChanges = [&] {
        int n = 0;
        // Fields the new class shares with the old one are copied and report a value
        // change; only the class change itself counts here.
        for (EventMaterialChange* c : events.changes())
            if (c->changeBits != 0 && !c->valueChanged) {
                EXPECT_EQ(c->changeBits, 2u);
                EXPECT_TRUE(c->structureChanged);
                ++n;
            }
        return n;
    };
    EXPECT_EQ(slotChanges(), 1);
    // Later additions do not look at multi-layer support again.
    m->setSubroutine("Detail Normals", 1, &changed, true);
    events.events.clear();
    EXPECT_EQ(m->addLayer(2), 2);
    EXPECT_EQ(m->getSubroutine(1)->getClassName(), "SRSurfaceDetailNormalMap");
    EXPECT_EQ(slotChanges(), 0);
}

TEST(Material, LayerNamesDuplicateAndBadIndexes)
{
    SmartReference<Material> m = defaultModelMaterial();
    m->setCompositionMode(LayeringVertexColor);
    m->addLayer(1);
    m->addLayer(2);
    m->addLayer(3);
    EXPECT_EQ(m->getLayerName(1), "Material Layer 1");
    EXPECT_EQ(m->getLayerName(3), "Material Layer 3");
    ASSERT_TRUE(m->removeLayer(2));
    EXPECT_EQ(m->findFirstFreeLayerName(), "Material Layer 2");

    // Duplicating layer 0 of a two-layer material puts the copy at 1, the old 1 at 2.
    SmartReference<Material> two = defaultModelMaterial();
    two->setCompositionMode(LayeringHeight);
    two->addLayer(1);
    two->setLayerName(1, "Top");
    EXPECT_EQ(two->duplicateLayer(0), 1);
    EXPECT_EQ(two->getLayerCount(), 3u);
    EXPECT_EQ(two->getLayerName(2), "Top");
    // The copy doesn't take the name Base Material. It gets the first free name, which is number 1
    // because the old holder was renamed to Top.
    EXPECT_EQ(two->getLayerName(1), "Material Layer 1");
    EXPECT_EQ(two->getCompositor()->getSettingCount(), 2u);

    // Indexes are checked: nothing changes for a bad one.
    const uint32_t count = two->getLayerCount();
    const std::string before = two->toString();
    // An insert position runs from 1 to the layer count, since nothing goes below the base; an
    // existing layer runs from 0 to one less. A refused call returns -1 or false, and the text
    // comparison below catches a change made before the refusal.
    EXPECT_EQ(two->addLayer(0), -1);
    EXPECT_EQ(two->addLayer(count + 1), -1);
    EXPECT_EQ(two->duplicateLayer(count), -1);
    EXPECT_FALSE(two->removeLayer(0));
    EXPECT_FALSE(two->removeLayer(count));
    EXPECT_FALSE(two->moveLayer(0, 1));
    EXPECT_FALSE(two->moveLayer(1, count));
    EXPECT_FALSE(two->setLayerName(count, "x"));
    EXPECT_FALSE(two->setMaterialLayerVisibilityIncremental(count, false));
    EXPECT_EQ(two->getLayerName(count), "");
    EXPECT_EQ(two->toString(), before);
    EXPECT_EQ(two->getLayerCount(), count);
}

TEST(Material, SlotsTextureModeAndUVChannels)
{
    TestDataClasses classes;
    SmartReference<Material> m = defaultModelMaterial();
    bool changed = false;
    m->setSubroutine(nullptr, 2, &changed, true);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m->getSubroutine(2), nullptr);
    // changed still holds true from the first call, so false here shows that the call writes its
    // result even when the slot is already empty.
    m->setSubroutine(nullptr, 2, &changed, true);
    EXPECT_FALSE(changed);
    m->setSubroutine("Albedo", 17, &changed, true);
    EXPECT_FALSE(changed);

    EventCapture events;
    m->setTextureMode(TextureModeUV);  // the current mode: nothing at all
    m->setTextureMode(MaterialTextureMode(7));  // scripts pass any number
    m->setTextureMode(MaterialTextureMode(-1));
    EXPECT_EQ(m->getSubroutine(14)->getClassName(), "SRTextureUv");
    EXPECT_TRUE(events.events.empty());
    m->setTextureMode(TextureModeUDIM);
    EXPECT_EQ(m->getTextureMode(), TextureModeUDIM);
    EXPECT_EQ(m->getSubroutine(14)->getClassName(), "SRTextureUdim");
    ASSERT_EQ(events.changes().size(), 1u);
    EXPECT_EQ(events.changes()[0]->changeBits, 16384u);
    expectAnimatorInStep(*m);

    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    m->addLayer(2);
    auto* layer2 = static_cast<TextureSlotData*>(m->getSubroutine(14)->getLayerData(2));
    layer2->uv = 1;
    // The result is a bit mask of the channels in use: the base and layer 1 use channel 0, which
    // gives 1, and layer 2 uses channel 1, which adds 2. Hiding layer 2 takes its bit away, and
    // the mask settings' own channel brings it back.
    EXPECT_EQ(m->getUVChannels(), 3u);
    m->setMaterialLayerVisibilityIncremental(2, false);
    EXPECT_EQ(m->getUVChannels(), 1u);
    EXPECT_EQ(m->getVisibleLayerCount(), 2u);
    static_cast<MaskMaterialLayerCompositor*>(m->getCompositor())->getMaskSettings(0)->uvChannel = 1;
    EXPECT_EQ(m->getUVChannels(), 3u);

    auto* base = static_cast<TextureSlotData*>(m->getSubroutine(14)->getLayerData(0));
    base->tiling = 2;
    base->tileV = 3;
    base->offsetU = 0.5f;
    float scale[4];
    m->getTextureScale(scale);
    // Tiling multiplies the tile of each axis: U is 2 * 1 and V is 2 * 3, with the offsets after
    // them.
    EXPECT_EQ(scale[0], 2.0f);
    EXPECT_EQ(scale[1], 6.0f);
    EXPECT_EQ(scale[2], 0.5f);
}

TEST(Material, GroupsAndHash)
{
    SmartReference<MaterialGroup> group(new MaterialGroup("G"));
    SmartReference<Material> a = defaultModelMaterial();
    {
        // The inner scope ends b's life while the group still exists. The group's list holds plain
        // pointers, so a material has to leave it on destruction or the entry would dangle.
        SmartReference<Material> b(new Material());
        a->setGroup(group.get());
        b->setGroup(group.get());
        group->add(a.get());
        EXPECT_EQ(group->members.size(), 2u);
    }
    EXPECT_EQ(group->members, (std::vector<Material*>{a.get()}));  // b left when it died
    EXPECT_FALSE(group->erase(nullptr));
    a->setGroup(nullptr);
    EXPECT_TRUE(group->members.empty());

    // The hash: FNV-1 over the present subroutines' hashes, slot order.
    uint64_t h = 0xcbf29ce484222325ull;
    // Order matters in this hash: each step multiplies first and then mixes in one byte, lowest
    // byte first, and the 64-bit product is meant to wrap. Empty slots add nothing.
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (MaterialSubroutine* sub = a->getSubroutine(slot)) {
            const uint64_t s = sub->getHash();
            for (int i = 0; i < 8; ++i)
                h = (h * 0x100000001b3ull) ^ ((s >> (8 * i)) & 0xff);
        }
    EXPECT_EQ(a->getHash(), h);
    const uint64_t before = a->getHash();
    a->setLayerName(0, "Renamed");
    EXPECT_EQ(a->getHash(), before);
}

TEST(Material, AnimatorFollowsLayerOperations)
{
    SmartReference<Material> m = defaultModelMaterial();
    m->setCompositionMode(LayeringHeight);
    expectAnimatorInStep(*m);
    m->addLayer(1);
    m->addLayer(2);
    expectAnimatorInStep(*m);
    MaterialAnimator& animator = m->getAnimator();
    // The address is kept, not the name, to tell a moved group from one that was rebuilt with the
    // same content.
    const PropertyGroup* second = animator.layerGroup(2);
    m->moveLayer(1, 2);
    EXPECT_EQ(animator.layerGroup(1), second) << "the group moves with its layer";
    expectAnimatorInStep(*m);
    m->setLayerName(1, "Renamed");
    EXPECT_EQ(animator.layerGroup(1), second);
    EXPECT_EQ(second->name, "Renamed");
    // Taken before the removal: layer 2's group slides down to index 1 when layer 1 goes. second
    // is not read after that, as its layer is gone.
    const PropertyGroup* third = animator.layerGroup(2);
    const uint32_t before = animator.propertySet().numAnimatedProperties();
    m->removeLayer(1);
    EXPECT_EQ(animator.layerGroup(1), third);
    EXPECT_LT(animator.propertySet().numAnimatedProperties(), before) << "the layer's properties go with it";
    expectAnimatorInStep(*m);
    m->clearLayers();
    expectAnimatorInStep(*m);
    EXPECT_EQ(m->getLayerCount(), 1u);
    EXPECT_EQ(m->getCompositor()->getSettingCount(), 0u);
}

// Random layer operations under every compositor: the layer list, the subroutines'
// layer data and the compositor settings stay in step, and the text form survives a
// round trip into a new material after every step.
TEST(Material, RandomLayerOperationsKeepEverythingInStep)
{
    TestDataClasses classes;
    // The fixed seed gives the same sequence on each run, so a failing mode and step can be
    // reproduced.
    std::mt19937 random(20261216);
    for (MaterialLayeringMode mode : {LayeringNone, LayeringMask, LayeringVertexColor, LayeringHeight}) {
        SmartReference<Material> m = defaultModelMaterial();
        m->setCompositionMode(mode);
        for (int step = 0; step < 30; ++step) {
            const uint32_t count = m->getLayerCount();
            const int op = int(random() % 5);
            // The range includes count itself: it is valid as an insert position but not as an
            // existing layer, so refused calls are mixed in with good ones.
            const uint32_t a = uint32_t(random() % (count + 1));
            const uint32_t b = uint32_t(random() % (count + 1));
            switch (op) {
            case 0: m->addLayer(a); break;
            case 1: m->duplicateLayer(a); break;
            case 2: m->moveLayer(a, b); break;
            case 3: m->removeLayer(a); break;
            case 4:
                // Clearing happens in about one of twenty steps, 1/5 times 1/4, so that layers
                // have time to build up between clears.
                if (random() % 4 == 0)
                    m->clearLayers();
                break;
            }
            // Sixty-fourths have at most six decimals, so the values written here fit the text
            // without rounding: step 29 gives 0.453125.
            if (count > 1)
                if (MaterialSubroutine* albedo = m->getSubroutine(2))
                    albedo->setValueFloat("Scale", float(step) / 64, count - 1);
            const uint32_t layers = m->getLayerCount();
            for (uint32_t slot = 0; slot < 16; ++slot)
                if (MaterialSubroutine* sub = m->getSubroutine(slot)) {
                    ASSERT_EQ(sub->getLayerDataCount(), layers) << "mode " << mode << " step " << step;
                }
            if (mode != LayeringNone) {
                ASSERT_EQ(m->getCompositor()->getSettingCount(), layers - 1) << "mode " << mode << " step " << step;
            }
            const std::string text = m->toString();
            SmartReference<Material> copy(new Material());
            ASSERT_TRUE(copy->fromString(text.c_str()));
            ASSERT_EQ(copy->getLayerCount(), layers);
            ASSERT_EQ(copy->toString(), text) << "mode " << mode << " step " << step;
        }
    }
}

TEST(MaterialTextures, FlatFallbackTexturesDecode)
{
    struct Case {
        const char* path;
        uint8_t value;
    };
    for (const Case& c : {Case{"data/texture/black.tga", 0}, Case{"data/texture/gray.tga", 128},
                          Case{"data/texture/white.tga", 255}}) {
        SmartReference<Image> image = ImageLoader::readFile(c.path);
        ASSERT_TRUE(image) << c.path;
        const Image::MipLevel& level = image->getLevel(0);
        // Four bytes are needed before data[0] and data[3] are read; the last of them is expected
        // to be 255 in each image, whatever the gray value.
        ASSERT_GE(level.size, 4u);
        EXPECT_EQ(level.data[0], c.value) << c.path;
        EXPECT_EQ(level.data[3], 255) << c.path;
    }
}
