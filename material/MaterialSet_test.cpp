#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace qorv;

TEST(MaterialSet, BodiesBecomeRealMaterialsAndUnreadableOnesAreKept)
{
    MaterialSet set;
    SmartReference<Material> fallback = set.create();
    EXPECT_EQ(fallback->name, "Default");
    EXPECT_TRUE(fallback->text.empty());
    ASSERT_TRUE(fallback->getSubroutine(15));
    EXPECT_EQ(fallback->getSubroutine(2)->getClassName(), "SRAlbedoMap");
    EXPECT_EQ(set.create("Default").get(), fallback.get());

    SmartReference<Material> layered(new Material());
    ASSERT_TRUE(layered->fromString(MaterialSet::getDefaultMaterial()));
    layered->setCompositionMode(LayeringHeight);
    layered->addLayer(1);
    const std::string body = layered->toString();
    SmartReference<Material> fromBody = set.create("Steel", body.c_str());
    EXPECT_EQ(fromBody->getLayerCount(), 2u);
    EXPECT_EQ(fromBody->toString(), body);

    qorv::testing::LogLines log;
    SmartReference<Material> odd = set.create("Odd", "shader text");
    EXPECT_EQ(odd->text, "shader text");
    EXPECT_EQ(odd->toString(), "shader text");
    EXPECT_EQ(log.count("Material 'Odd' could not be read"), 1u);
    EXPECT_EQ(set.size(), 3u);
}

TEST(MaterialSet, MaterialFiles)
{
    char folder[] = "/tmp/lantrix-matset-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string good = std::string(folder) + "/Brushed Metal.lqmat";
    const std::string bad = std::string(folder) + "/bad.lqmat";
    std::ofstream(good) << MaterialSet::getDefaultMaterial();
    std::ofstream(bad) << "not a material";
    MaterialSet set;
    SmartReference<Material> m = set.createFromLQMat(nullptr, good.c_str());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Brushed Metal");
    EXPECT_EQ(set.get("Brushed Metal"), m.get());
    EXPECT_FALSE(set.createFromLQMat("Bad", bad.c_str()));
    EXPECT_EQ(set.get("Bad"), nullptr);
    EXPECT_FALSE(set.createFromLQMat("Missing", (std::string(folder) + "/missing.lqmat").c_str()));
    EXPECT_FALSE(set.createFromLQMat("Folder", folder));
    EXPECT_FALSE(set.createFromLQMat("Null", nullptr));
    std::remove(good.c_str());
    std::remove(bad.c_str());
    rmdir(folder);
}
