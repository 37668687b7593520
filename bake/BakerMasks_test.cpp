// A destination's masks: the entries that follow the outputs, the slots they fill in
// the bake groups, their stored form against damaged files, and the cage guide reading
// them.
#include "bake/BakerProjectTestScene.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

class BakerMaskTest : public test::BakerProjectScene {
protected:
    void SetUp() override {
        test::BakerProjectScene::SetUp();
        if (IsSkipped())
            return;
        mDestination = static_cast<BakerDestinationSceneObject*>(mProject->children[0]->children[1].get());
    }

    // An offset image whose texel values follow their position, so a shifted or cut
    // copy cannot pass.
    static SmartReference<Image> patternMask() {
        SmartReference<Image> image = BakerDestinationSceneObject::makeMaskImage(0);
        auto* texels = reinterpret_cast<uint16_t*>(image->getData());
        for (uint32_t i = 0; i < BakerDestinationSceneObject::kMaskSize * BakerDestinationSceneObject::kMaskSize; ++i)
            texels[i] = uint16_t(i * 2654435761u >> 16);
        return image;
    }

    static std::vector<uint8_t> ddsBytes(Image& image) {
        MemoryWriteStream out(1 << 20, 1 << 20);
        EXPECT_TRUE(ImageLoader::writeStreamDDS(&image, out));
        return std::vector<uint8_t>(out.data, out.data + out.length());
    }

    // A block "DBakeSO" with the fields `fill` writes, then the raw blocks and a block
    // "Tail" standing for what follows in a file, read into a fresh destination below
    // the project; mTailFound: whether "Tail" is still found after it.
    SmartReference<BakerDestinationSceneObject> readStored(const std::function<void(WriteBlock&)>& fill,
                                                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& raws,
                                                           Serializer::Hint hint = Serializer::HintSceneFile) {
        MemoryWriteStream out(1 << 20, 1 << 20);
        {
            Serializer writer(&out, hint);
            WriteBlock block("DBakeSO", writer);
            fill(block);
            block.commit();
            for (const auto& raw : raws)
                WriteRawBlock::writeWhole(raw.first.c_str(), writer, raw.second.data(), raw.second.size());
            const uint8_t tail[4] = {1, 2, 3, 4};
            WriteRawBlock::writeWhole("Tail", writer, tail, sizeof(tail));
        }
        SmartReference<BakerDestinationSceneObject> copy(new BakerDestinationSceneObject(mScene.get()));
        copy->name = "Copy";
        mProject->children[0]->addChild(copy.get(), false);
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, hint);
        ReadBlock block("DBakeSO", reader);
        copy->readMasks(block, reader);
        mTailFound = ReadRawBlock("Tail", reader).found;
        return copy;
    }

    BakerDestinationSceneObject* mDestination = nullptr;
    bool mTailFound = false;
};

// The stored image comes back byte for byte under the scene and undo hints, with its
// entry's name and tile; pasting properties leaves the target's masks alone.
TEST_F(BakerMaskTest, MasksRoundTripThroughTheStoredBlock) {
    mDestination->masks.resize(2);
    mDestination->masks[1].name = "1012";
    mDestination->masks[1].tile = UDIMTile{1, 1};
    SmartReference<Image> pattern = patternMask();
    mDestination->masks[1].offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef({1, 1}, pattern));
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory, Serializer::HintCopyPaste}) {
        SCOPED_TRACE(hint);
        MemoryWriteStream out(1 << 20, 1 << 20);
        Serializer writer(&out, hint);
        mDestination->write(writer);
        SmartReference<BakerDestinationSceneObject> copy(new BakerDestinationSceneObject(mScene.get()));
        copy->masks.resize(1);
        copy->masks[0].name = "kept";
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, hint);
        copy->read(reader);
        if (hint == Serializer::HintCopyPaste) {
            ASSERT_EQ(copy->masks.size(), 1u);
            EXPECT_EQ(copy->masks[0].name, "kept");
            continue;
        }
        ASSERT_EQ(copy->masks.size(), 2u);
        EXPECT_FALSE(copy->masks[0].offset.image);
        EXPECT_EQ(copy->masks[1].name, "1012");
        EXPECT_EQ(copy->masks[1].tile, (UDIMTile{1, 1}));
        ASSERT_TRUE(copy->masks[1].offset.image && copy->masks[1].offset.image->image);
        const Image& back = *copy->masks[1].offset.image->image;
        EXPECT_EQ(back.getFormat(), ImageFormat::R16);
        ASSERT_EQ(back.getDataSize(), pattern->getDataSize());
        EXPECT_EQ(std::memcmp(back.getData(), pattern->getData(), pattern->getDataSize()), 0);
        EXPECT_FALSE(copy->masks[1].direction.image);
    }
}

// Damaged stored masks: each gives a clear log line and a usable destination, never a
// crash, a negative tile or an allocation the file cannot back.
TEST_F(BakerMaskTest, DamagedStoredMasksAreRefusedOrRepaired) {
    SmartReference<Image> pattern = patternMask();
    const std::vector<uint8_t> good = ddsBytes(*pattern);
    auto oneEntry = [](int32_t u, int32_t v, bool offset) {
        return [=](WriteBlock& block) {
            block.write("maskcoun", (uint32_t)1);
            block.write("mkname0", std::string("m"));
            block.write("mkTx0", u);
            block.write("mkTy0", v);
            block.write("offmsk0", (uint8_t)(offset ? 1 : 0));
        };
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> huge = good;
    huge[16] = 0x00;  // width 0x10000
    huge[17] = 0x00;
    huge[18] = 0x01;
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    const struct {
        const char* what;
        std::function<void(WriteBlock&)> fill;
        std::vector<uint8_t> raw;
        size_t entries;
        bool image;
        UDIMTile tile;
    } cases[] = {
        {"an intact mask", oneEntry(2, 3, true), good, 1, true, {2, 3}},
        {"a bad magic", oneEntry(0, 0, true), badMagic, 1, false, {0, 0}},
        {"a side above 16384", oneEntry(0, 0, true), huge, 1, false, {0, 0}},
        {"a DDS cut short", oneEntry(0, 0, true), cut, 1, false, {0, 0}},
        {"a tile column past 9", oneEntry(12, 0, false), {}, 1, false, {0, 0}},
        {"a negative tile row", oneEntry(0, -4, false), {}, 1, false, {0, 0}},
        {"an image flag without its block", oneEntry(0, 0, true), {}, 1, false, {0, 0}},
        {"a count of a million",
         [](WriteBlock& block) {
             block.write("maskcoun", (uint32_t)1000000);
             block.write("mkname0", std::string("a"));
             block.write("mkname1", std::string("b"));
         },
         {}, 2, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> raws;
        if (!c.raw.empty())
            raws.emplace_back("BDSOom0", c.raw);
        SmartReference<BakerDestinationSceneObject> copy = readStored(c.fill, raws);
        EXPECT_TRUE(mTailFound) << "the blocks after the masks are still read";
        ASSERT_EQ(copy->masks.size(), c.entries);
        EXPECT_EQ(bool(copy->masks[0].offset.image), c.image);
        EXPECT_EQ(copy->masks[0].tile, c.tile);
        if (c.image) {
            EXPECT_EQ(std::memcmp(copy->masks[0].offset.image->image->getData(), pattern->getData(),
                                  pattern->getDataSize()),
                      0);
        }
    }
}

// Masks of another size or format, as older files hold them, become 512^2 R16 masks; a
// legacy block of one unindexed mask reads as one entry.
TEST_F(BakerMaskTest, OtherMaskFormatsAndTheLegacyBlockAreConverted) {
    SmartReference<Image> small(Image::create(ImageDesc(64, 64, ImageFormat::R8)));
    std::memset(small->getData(), 255, small->getDataSize());
    SmartReference<BakerDestinationSceneObject> copy = readStored(
        [](WriteBlock& block) { block.write("offmsk", (uint8_t)1); }, {{"BDSO_om", ddsBytes(*small)}});
    ASSERT_EQ(copy->masks.size(), 1u);
    ASSERT_TRUE(copy->masks[0].offset.image);
    const Image& mask = *copy->masks[0].offset.image->image;
    EXPECT_EQ(mask.getWidth(), BakerDestinationSceneObject::kMaskSize);
    EXPECT_EQ(mask.getFormat(), ImageFormat::R16);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(mask.getData())[1000], 65535u);
}

// The entries follow the project's outputs, keeping their images by tile, material or
// name.
TEST_F(BakerMaskTest, EntriesFollowTheTileMode) {
    SmartReference<Image> pattern = patternMask();
    auto setUVs = [&](float u0) {
        float* uv = mLow->getMesh()->attrib(Mesh::AttribTexCoord);
        const float corners[8] = {u0, 0, u0 + 0.5f, 0, u0 + 0.5f, 0.5f, u0, 0.5f};
        std::memcpy(uv, corners, sizeof(corners));
    };
    // UDIM: one entry per tile touched, in UDIM order; the 1002 entry keeps its image
    // when the UVs touch 1012 as well.
    SmartReference<SubMeshSceneObject> second(new SubMeshSceneObject(mScene.get()));
    mLow->addChild(second.get(), false);
    second->setSubMesh(SmartReference<Material>(mStone), 0, 6, 0, 8);
    mProject->tileMode = 2;
    setUVs(1.0f);
    EXPECT_TRUE(mDestination->checkBakerMasksChanged());
    ASSERT_EQ(mDestination->masks.size(), 1u);
    EXPECT_EQ(mDestination->masks[0].name, "1002");
    mDestination->masks[0].offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef({1, 0}, pattern));
    EXPECT_FALSE(mDestination->checkBakerMasksChanged());
    // The second corner far up: the first triangle's centre moves into 1012.
    mLow->getMesh()->attrib(Mesh::AttribTexCoord)[3] = 3.0f;
    EXPECT_TRUE(mDestination->checkBakerMasksChanged());
    ASSERT_EQ(mDestination->masks.size(), 2u);
    EXPECT_EQ(mDestination->masks[0].name, "1002");
    EXPECT_EQ(mDestination->masks[0].offset.image->image, pattern) << "kept by its tile";
    EXPECT_EQ(mDestination->masks[1].name, "1012");
    EXPECT_FALSE(mDestination->masks[1].offset.image);

    // Per material: one entry per material met, the kept one found by its material
    // after a rename.
    mProject->tileMode = 1;
    SmartReference<Material> bark = mScene->materials.create("Bark");
    static_cast<SubMeshSceneObject*>(mLow->children[0].get())->setSubMesh(bark, 0, 6, 0, 8);
    EXPECT_TRUE(mDestination->checkBakerMasksChanged());
    ASSERT_EQ(mDestination->masks.size(), 2u);
    EXPECT_EQ(mDestination->masks[0].material, bark);
    EXPECT_EQ(mDestination->masks[1].name, "Stone");
    mDestination->masks[1].offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef({0, 0}, pattern));
    mStone->name = "Granite";
    EXPECT_TRUE(mDestination->checkBakerMasksChanged());
    EXPECT_EQ(mDestination->masks[1].name, "Granite");
    EXPECT_EQ(mDestination->masks[1].offset.image->image, pattern);

    // Single set: the first entry alone stays.
    mProject->tileMode = 0;
    EXPECT_TRUE(mDestination->checkBakerMasksChanged());
    ASSERT_EQ(mDestination->masks.size(), 1u);
    EXPECT_EQ(mDestination->masks[0].material, bark);
    EXPECT_EQ(mDestination->getBakeOffsetMask(5), nullptr);
}

// The bake group gets a mask a sub-mesh (single set: entry 0; per material: the
// material's entry) or a mask a UDIM entry, as textures of the painted images.
TEST_F(BakerMaskTest, BakeGroupsGetTheMaskTextures) {
    SmartReference<SubMeshSceneObject> second(new SubMeshSceneObject(mScene.get()));
    mLow->addChild(second.get(), false);
    second->setSubMesh(SmartReference<Material>(mStone), 0, 6, 0, 8);
    SmartReference<Image> pattern = patternMask();
    mDestination->masks.resize(1);
    mDestination->masks[0].offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef({0, 0}, pattern));
    mScene->update();
    std::vector<BakerGroup> groups = mProject->findPairings(true, false);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].offsetMasks.size(), 2u);
    ASSERT_TRUE(groups[0].offsetMasks[0]);
    EXPECT_EQ(groups[0].offsetMasks[0], groups[0].offsetMasks[1]) << "one entry serves every sub-mesh";
    EXPECT_FALSE(groups[0].directionMasks[0]) << "no skew image, no texture";

    mProject->tileMode = 1;
    mDestination->masks.resize(2);
    mDestination->masks[1].material = mStone;
    mDestination->masks[1].offset = mDestination->masks[0].offset;
    mDestination->masks[0].offset = BakerMask::Mask();
    groups = mProject->findPairings(true, false);
    ASSERT_EQ(groups[0].offsetMasks.size(), 2u);
    EXPECT_FALSE(groups[0].offsetMasks[0]) << "the first sub-mesh has no material of an entry";
    EXPECT_TRUE(groups[0].offsetMasks[1]);

    mProject->tileMode = 2;
    mDestination->masks.resize(3);
    groups = mProject->findPairings(true, false);
    EXPECT_EQ(groups[0].offsetMasks.size(), 3u) << "one slot a UDIM entry";
}

}  // namespace
}  // namespace qorv
