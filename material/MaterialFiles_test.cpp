/*
 * Checks the file-name rules on a table of names, then takes one material through export, reading
 * back and the failing cases. The export test works in a temporary folder of its own, and its
 * later steps use the files written by the earlier ones, so their order matters.
 */
#include "material/DragPayloadMaterial.h"
#include "material/MaterialFiles.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace qorv;

namespace {

// A file that cannot be opened gives an empty string, so a missing export shows up as a text
// mismatch.
std::string readMaterialFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool materialFileExists(const std::string& path)
{
    struct stat info {};
    // Requires a regular file, so a directory of that name does not count.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

TEST(MaterialFiles, NamesBecomeOneFileNamePart)
{
    // The length 7 in the control character case takes in the literal's terminating NUL. Newline,
    // 0x7F and NUL each become "_", which gives the three at the end of "t_ab___". "..." stays as
    // it is, since only "." and ".." are special as whole names.
    const std::pair<std::string, std::string> cases[] = {
        {"Wood", "Wood"},         {"Brushed Metal", "Brushed Metal"}, {"a/b", "a_b"},
        {"..\\..\\x", ".._.._x"}, {"../../etc/x", ".._.._etc_x"},     {".", "_"},
        {"..", "__"},             {"", "_"},                          {std::string("t\tab\n\x7f", 7), "t_ab___"},
        {"...", "..."},           {"Ümlaut", "Ümlaut"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(MaterialFiles::safeFileName(name), safe) << name;
}

TEST(MaterialFiles, ExportWritesTheTextFormIntoTheFolder)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/lantrix-matfiles-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    MaterialSet set;
    SmartReference<Material> wood = set.create("Wood", MaterialSet::getDefaultMaterial(), true);
    ASSERT_TRUE(wood);
    const std::string text = wood->toString();

    // With the separator the file lands in the folder; without, it is glued to it.
    EXPECT_TRUE(MaterialFiles::writeToFolder(wood.get(), std::string(folder) + "/", "Wood"));
    EXPECT_EQ(readMaterialFileText(std::string(folder) + "/Wood.lqmat"), text);
    EXPECT_TRUE(MaterialFiles::writeToFolder(wood.get(), folder, "Wood"));
    EXPECT_TRUE(materialFileExists(std::string(folder) + "Wood.lqmat"));
    // The glued file lies beside the folder, not in it, so the remove_all at the end would miss
    // it.
    std::remove((std::string(folder) + "Wood.lqmat").c_str());

    // A name never leaves the folder.
    EXPECT_TRUE(MaterialFiles::writeToFolder(wood.get(), std::string(folder) + "/", "../Escaped"));
    // The slash became "_", so "../Escaped" is an ordinary file name inside the folder.
    EXPECT_TRUE(materialFileExists(std::string(folder) + "/.._Escaped.lqmat"));

    // The file reads back as the same material.
    SmartReference<Material> back = set.createFromLQMat("Back", (std::string(folder) + "/Wood.lqmat").c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toString(), text);

    // With LANTRIX_TEST_IMAGES set the export is kept as <folder>/lqmat/Wood.lqmat.
    if (const char* images = std::getenv("LANTRIX_TEST_IMAGES")) {
        // Lies outside the temporary folder, so the copy outlasts the removal at the end.
        const std::string kept = std::string(images) + "/lqmat";
        std::filesystem::create_directories(kept);
        EXPECT_TRUE(MaterialFiles::exportMaterial(wood.get(), (kept + "/Wood.lqmat").c_str()));
    }

    // A folder that does not exist: logged, false, nothing written.
    qorv::testing::LogLines log;
    const std::string missing = std::string(folder) + "/missing/Wood.lqmat";
    EXPECT_FALSE(MaterialFiles::exportMaterial(wood.get(), missing.c_str()));
    // Exactly one line: a failed write must not be logged twice. The log was opened just before
    // this export, so it holds nothing from the earlier ones.
    EXPECT_EQ(log.count("cannot write material file to " + missing), 1u);
    EXPECT_FALSE(MaterialFiles::exportMaterial(nullptr, (std::string(folder) + "/Null.lqmat").c_str()));
    // The null material is turned down before the output is opened, so not even an empty file
    // appears.
    EXPECT_FALSE(materialFileExists(std::string(folder) + "/Null.lqmat"));

    // A payload's functions start empty.
    DragPayloadMaterial payload(wood.get());
    EXPECT_FALSE(payload.writeToFile);
    EXPECT_FALSE(payload.materialImage);
    EXPECT_TRUE(payload.name.empty());
    std::filesystem::remove_all(folder);
}
