/*
 * Checks the mask half of a stroke style with real textures: image files are written into the test
 * project, loaded through blocks or JSON, and the resulting texture is compared by pointer or by
 * name. One test covers when a stored form keeps, replaces or clears a mask, the other which file
 * a preset may name.
 */
#include "paint/VectorSettings.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureTestSupport_test.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class VectorSettingsMaskTest : public testing::TextureProjectTest {
protected:
    // Writes a real 4 by 4 image under the project folder and returns its full path; mProject is
    // joined without a separator, so it has to end in one.
    std::string writeMask(const std::string& relative)
    {
        const std::string path = mProject + relative;
        EXPECT_TRUE(ImageLoader::writeFile(testing::makeImage(4, 4, ImageFormat::BGRA8).get(), path.c_str()));
        return path;
    }
    // A preset's "AlphaMask" naming a file and, when given, a path relative to the preset.
    static JSONObject maskPreset(const std::string& file, const std::string& relative)
    {
        JSONObject json;
        json.initStorage();
        JSONObject mask = json.createObject("AlphaMask");
        mask.set("file", file);
        // Left out when empty, so such a case goes through the branch that looks at "file" alone.
        if (!relative.empty())
            mask.set("relfile", relative);
        for (const char* key : {"SRGB", "filter", "mipmaps"})
            mask.set(key, false);
        mask.set("anisoFiltering", 1);
        mask.set("wrap", 0);
        return json;
    }
};

TEST_F(VectorSettingsMaskTest, BlocksKeepOrReplaceTheMask)
{
    VectorSettings s;
    s.alphaMask = TextureResource::createFromDesc(writeMask("mask.png").c_str(), rux::TextureDesc(), 5, nullptr, true);
    ASSERT_TRUE(s.alphaMask);
    MemoryWriteStream out(0, 1 << 12);
    Serializer writer(&out, Serializer::HintUndoHistory);
    s.write(writer);

    VectorSettings back;
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintUndoHistory);
    back.read(reader);
    // The same pointer is expected, not just an equal image: loading by the written descriptor has
    // to find the texture that s still holds.
    EXPECT_EQ(back.alphaMask.get(), s.alphaMask.get());

    // Written without a mask, reading keeps the mask already held.
    VectorSettings bare;
    MemoryWriteStream bareOut(0, 1 << 12);
    Serializer bareWriter(&bareOut, Serializer::HintUndoHistory);
    bare.write(bareWriter);
    MemoryReadStream bareIn(bareOut.data, bareOut.length());
    Serializer bareReader(&bareIn, Serializer::HintUndoHistory);
    // back already holds the mask here, so an unchanged pointer shows that the absent field was
    // skipped.
    back.read(bareReader);
    EXPECT_EQ(back.alphaMask.get(), s.alphaMask.get());

    // JSON round trip carries it; JSON without it clears it.
    JSONObject json;
    s.toJSON(json);
    EXPECT_TRUE(json.hasObject("AlphaMask"));
    VectorSettings fromJson;
    ASSERT_TRUE(fromJson.fromJSON(json));
    EXPECT_EQ(fromJson.alphaMask.get(), s.alphaMask.get());
    JSONObject none;
    none.initStorage();
    // A valid but empty object is accepted, unlike an invalid one, and its missing "AlphaMask"
    // clears the mask.
    ASSERT_TRUE(fromJson.fromJSON(none));
    EXPECT_FALSE(fromJson.alphaMask);
}

TEST_F(VectorSettingsMaskTest, PresetMasksResolveInsideThePresetFolder)
{
    FileSystem::createFolder((mProject + "presets/sub").c_str());
    const std::string inside = writeMask("presets/sub/tip.png");
    // This file really exists, so a refused "../outside.png" is refused for where it lies and not
    // because nothing is there.
    const std::string outside = writeMask("outside.png");
    const std::string presets = mProject + "presets";
    struct Case {
        const char* what;
        std::string file, relative;
        std::string loaded;  // empty: no mask
    };
    // The "file" entries under /nowhere can't load, so a mask in the first case has to come from
    // "relfile". A folder and a device exist but are not regular files, which leaves those cases
    // without a mask.
    const Case cases[] = {
        {"relative inside", "/nowhere/tip.png", "sub/tip.png", inside},
        {"relative climbing out", outside, "../outside.png", outside},  // falls back to "file"
        {"climbing out, no file", "/nowhere/x.png", "../outside.png", ""},
        {"folder as file", mProject + "presets/sub", "", ""},
        {"device as file", "/dev/zero", "", ""},
        {"absolute file", outside, "", outside},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a warning logged by one from satisfying the next.
        testing::LogCapture log(false);
        VectorSettings s;
        ASSERT_TRUE(s.fromJSON(maskPreset(c.file, c.relative), presets.c_str())) << c.what;
        if (c.loaded.empty()) {
            EXPECT_FALSE(s.alphaMask) << c.what;
            EXPECT_NE(log.text().find("alpha mask"), std::string::npos) << c.what;
        } else {
            ASSERT_TRUE(s.alphaMask) << c.what;
            // The name shows which of the two candidate paths was loaded, which a mere non-null
            // check would not.
            EXPECT_STREQ(s.alphaMask->getName(), c.loaded.c_str()) << c.what;
        }
    }
}

}  // namespace
}  // namespace qorv
