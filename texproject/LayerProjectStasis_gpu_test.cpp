// The undo handover of a texture project: the project read from an undo snapshot takes
// the replaced project's channel textures, G-buffers, average buffers and generated
// input maps from the stasis store; only channels whose content differs recomposite, a
// changed channel format or an empty store rebuilds everything.
#include "texproject/LayerProject.h"
#include "texproject/LayerProjectStasis.h"
#include "texproject/Layer.h"

#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qorv {
namespace {

class StasisTestGBuffer : public GBuffer {
public:
    State getState() const override { return kInflated; }
    bool seamlessAvailable(uint32_t) const override { return false; }
    bool inflate() override { return false; }
    void deflate(State) override {}
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }
};

class LayerProjectStasisGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        mScene = SmartReference<Scene>(new Scene(nullptr, true));
        mOwner = SmartReference<SceneObject>(new MeshSceneObject(mScene.get()));
    }
    void TearDown() override
    {
        StasisLocker::disable();
        LayerProject::clearRecompositePile();
        GpuTest::TearDown();
    }

    // A composited 64 x 64 project of Normal and Albedo with a G-buffer and a
    // generated AO map.
    std::unique_ptr<LayerProject> makeStasisProject()
    {
        auto p = std::make_unique<LayerProject>();
        p->owner = mOwner.get();
        p->name = "Helmet";
        p->options.width = p->options.height = 64;
        p->options.uvpad = 2;
        p->channels = ChannelBitmask(0x6u);
        p->getRootLayer()->channels = p->channels;
        p->buildPaintingTiles();
        p->initializeAverageBuffers();
        for (int32_t c : {1, 2}) {
            const rux::TextureDesc desc = p->getFinalChannelFormat(c).getTextureDesc(64, 64, false, false);
            p->setChannelSet(c, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
        }
        p->linkedMeshes.gbuffers = {SmartReference<GBuffer>(new StasisTestGBuffer())};
        rux::TextureDesc ao = ChannelFormat(1, 8, false).getTextureDesc(64, 64, false, false);
        p->inputMaps[0].setMap(TextureResourceSet::create(TextureResource::create(ao, nullptr, 0x40, 1001)));
        compositeStasisProject(*p);
        return p;
    }
    static void compositeStasisProject(LayerProject& p)
    {
        p.getFinalCompositor()->gather(p.channels, true, 0);
        p.getFinalCompositor()->render(nullptr, Compositor::Config());
        LayerProject::removeFromRecompositePile(&p);
    }
    static std::vector<uint8_t> stasisSnapshot(const LayerProject& p)
    {
        MemoryWriteStream out(4096, 4096);
        Serializer s(&out, Serializer::HintUndoHistory);
        p.write(s);
        return std::vector<uint8_t>(out.data, out.data + out.length());
    }
    std::unique_ptr<LayerProject> readStasisSnapshot(const std::vector<uint8_t>& bytes)
    {
        auto p = std::make_unique<LayerProject>();
        p->owner = mOwner.get();
        p->name = "Helmet";
        MemoryReadStream in(bytes.data(), bytes.size());
        Serializer s(&in, Serializer::HintUndoHistory);
        p->read(s);
        p->readFinalize();
        return p;
    }

    SmartReference<Scene> mScene;
    SmartReference<SceneObject> mOwner;
};

TEST_F(LayerProjectStasisGpu, KeysFoldTheOwnersId)
{
    LayerProject project;
    EXPECT_EQ(project.getStasisTag(), 0x4115EF1816401CF7ull);
    EXPECT_EQ(project.getStasisTagForLinkedMeshes(), 0u);
    project.owner = mOwner.get();
    // The first byte is folded in by a plain XOR, the rest as FNV-1.
    uint64_t expected = 0xD8623CEDCEF137B5ull ^ (mOwner->id & 0xFF);
    for (int i = 1; i < 8; ++i)
        expected = (expected * Hash::Prime) ^ ((mOwner->id >> (8 * i)) & 0xFF);
    EXPECT_EQ(project.getStasisTag(), expected);
    EXPECT_NE(project.getStasisTagForChannel(1, 0), project.getStasisTagForChannel(2, 0));
    EXPECT_NE(project.getStasisTagForChannel(1, 0), project.getStasisTagForChannel(1, 1));
    const uint64_t format = project.getStasisTagForFormat(2);
    project.options.finalFormats[2] = project.options.finalFormats[2] == 1 ? 2 : 1;
    EXPECT_NE(project.getStasisTagForFormat(2), format);
}

TEST_F(LayerProjectStasisGpu, UndoHandsOverWhatIsStillRight)
{
    enum Change { kNothing, kContent, kFormat, kStoreOff };
    const struct {
        const char* what;
        Change change;
        bool texturesKept;
        uint32_t dirty;  // channels the new project's final compositor finds to render
        bool requested;
        bool rebuilds;   // the next composite makes the channel textures first
    } cases[] = {
        {"nothing changed since the snapshot", kNothing, true, 0x0, false, false},
        {"the padding changed since (every paint channel)", kContent, true, 0x6, true, false},
        // The kept textures cannot serve: new ones are made and composited, or the
        // materials keep showing the replaced project's textures.
        {"the albedo format changed since", kFormat, false, 0x6, true, true},
        {"no stasis (a file load)", kStoreOff, false, 0x6, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LayerProject> old = makeStasisProject();
        const std::vector<uint8_t> snapshot = stasisSnapshot(*old);
        if (c.change == kContent)
            old->options.uvpad = 3;
        if (c.change == kFormat)
            old->options.finalFormats[2] = old->options.finalFormats[2] == 1 ? 2 : 1;
        compositeStasisProject(*old);
        TextureResource* normal = old->getChannelSet(1)->at(UDIMTile{});
        TextureResource* albedo = old->getChannelSet(2)->at(UDIMTile{});
        GBuffer* gbuffer = old->linkedMeshes.gbuffers[0].get();
        TextureResourceSet* ao = old->inputMaps[0].textureSet.get();

        if (c.change != kStoreOff)
            StasisLocker::enable();
        old->stasisGather();
        std::unique_ptr<LayerProject> now = readStasisSnapshot(snapshot);
        StasisLocker::disable();

        ASSERT_EQ(now->getPaintingTiles().size(), 1u);
        if (c.texturesKept) {
            ASSERT_TRUE(now->getChannelSet(1) && now->getChannelSet(2));
            EXPECT_EQ(now->getChannelSet(1)->at(UDIMTile{}), normal);
            EXPECT_EQ(now->getChannelSet(2)->at(UDIMTile{}), albedo);
        } else {
            EXPECT_TRUE(!now->getChannelSet(2) || now->getChannelSet(2)->at(UDIMTile{}) != albedo);
        }
        EXPECT_EQ(now->getFinalCompositor()->gather(now->channels, false, 0).word(), c.dirty);
        EXPECT_EQ(LayerProject::findRequest(now.get()) != nullptr, c.requested);
        EXPECT_EQ(now->channelSetsMissing(), c.rebuilds);
        if (c.change == kStoreOff) {
            EXPECT_TRUE(now->linkedMeshes.gbuffers.empty());
            EXPECT_NE(now->inputMaps[0].textureSet.get(), ao);
            continue;
        }
        // The G-buffers, averages and the generated map come along; the replaced
        // project gave its averages up.
        ASSERT_EQ(now->linkedMeshes.gbuffers.size(), 1u);
        EXPECT_EQ(now->linkedMeshes.gbuffers[0].get(), gbuffer);
        EXPECT_TRUE(now->linkedMeshes.meshes.empty());
        EXPECT_NE(now->getAverageBuffer(2, UDIMTile{}), nullptr);
        EXPECT_EQ(old->getAverageBuffer(2, UDIMTile{}), nullptr);
        EXPECT_EQ(now->inputMaps[0].textureSet.get(), ao);
        LayerProject::clearRecompositePile();
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The layer window keeps showing a layer's thumbnails across an undo step: the layer
// read back takes the ones drawn before, not fresh undrawn textures.
TEST_F(LayerProjectStasisGpu, UndoHandsTheLayersThumbnailsOver)
{
    std::unique_ptr<LayerProject> old = makeStasisProject();
    SmartReference<Layer> group(new Layer);
    group->uid = Layer::generateUID();
    old->getRootLayer()->addColorChild(group, nullptr);
    group->allocThumbnails(old->getThumbnailBufferDesc(false));
    ASSERT_TRUE(group->thumbnail && group->maskThumbnail);
    const std::vector<uint8_t> snapshot = stasisSnapshot(*old);

    StasisLocker::enable();
    old->stasisGather();
    std::unique_ptr<LayerProject> now = readStasisSnapshot(snapshot);
    StasisLocker::disable();

    ASSERT_EQ(now->getRootLayer()->colorChildren.size(), 1u);
    const Layer* back = now->getRootLayer()->colorChildren[0].get();
    EXPECT_EQ(back->uid, group->uid);
    EXPECT_EQ(back->thumbnail.get(), group->thumbnail.get());
    EXPECT_EQ(back->maskThumbnail.get(), group->maskThumbnail.get());
    ASSERT_TRUE(now->getRootLayer()->thumbnail) << "the root read back gets thumbnails of its own";
}

// A map a caller gave (a script's texture: no file behind it) comes back with the
// project an undo step reads: the kept set is the map, where the slot read from the
// snapshot finds no file to load and counted as a derived map to make again.
TEST_F(LayerProjectStasisGpu, AnUndoStepKeepsAMapACallerGave)
{
    std::unique_ptr<LayerProject> old = makeStasisProject();
    const rux::TextureDesc desc = ChannelFormat(1, 8, false).getTextureDesc(64, 64, false, false);
    const SmartReference<TextureResourceSet> given =
        TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001));
    old->setInputMap(INPUT_CURVATURE, given);
    ASSERT_NE(old->inputMaps[INPUT_CURVATURE].supplied, 0u);
    const uint64_t hash = old->inputMaps[INPUT_CURVATURE].getTileHash(UDIMTile{});
    const std::vector<uint8_t> snapshot = stasisSnapshot(*old);
    StasisLocker::enable();
    old->stasisGather();
    std::unique_ptr<LayerProject> now = readStasisSnapshot(snapshot);
    StasisLocker::disable();
    const InputMap& slot = now->inputMaps[INPUT_CURVATURE];
    EXPECT_EQ(slot.textureSet.get(), given.get());
    EXPECT_FALSE(slot.isGenerated());
    EXPECT_EQ(slot.getTileHash(UDIMTile{}), hash);
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
