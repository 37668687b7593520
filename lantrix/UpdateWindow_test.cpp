#include "lantrix/UpdateWindow.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/brevel/Platform.h"
#include "core/Log.h"
#include "gui/ImageBox.h"
#include "gui/TextLink.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "tests/net/LoopbackService.h"
#include "tests/net/OpenerStub.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace qorv {
namespace {

using qorv::nettest::LoopbackService;

// An update service on loopback with pictures of 800 x 400; the window needs the device
// for its texture.
class UpdateWindowTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        WindowSystem::setHeadless(true);
        brevel::Platform::init("lantrix5");
        ASSERT_TRUE(brevel::Platform::getUserDataDirectory(mFolder));
        mRoot = nettest::scratchFolder("update-service");
        const std::string files = mRoot + "/qorv/autoupdate/lantrix5";
        for (const std::string& folder : {mRoot + "/qorv", mRoot + "/qorv/autoupdate", files})
            mkdir(folder.c_str(), 0700);
        SmartReference<Image> picture =
            testing::makeImage(800, 400, ImageFormat::BGRA8, std::vector<uint8_t>(800 * 400 * 4, 200));
        for (const char* name : {"news.jpg", "patch.jpg"})
            ASSERT_TRUE(ImageLoader::writeFile(picture.get(), (files + "/" + name).c_str()));
        writeWindowTestFile(mRoot + "/p.pkg", "package");
        mService = std::make_unique<LoopbackService>(LoopbackService::Options::secure(mRoot));
        ASSERT_TRUE(mService->ok()) << mService->error();
        brevel::HTTP::setCABundle(mService->caFile());
        brevel::Update::setServiceHost(mService->host());
    }

    void TearDown() override
    {
        brevel::HTTP::setCABundle("");
        brevel::Update::setServiceHost("");
        mService.reset();
        Resource::clearCache(TextureResource::kType);
        WindowSystem::setHeadless(false);
        GpuTest::TearDown();
    }

    static void writeWindowTestFile(const std::string& path, const std::string& bytes)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    void setStatusFile(const std::string& text)
    {
        writeWindowTestFile(mRoot + "/qorv/autoupdate/lantrix5/status.txt", text);
    }

    // Polls as the editor does until the check is over.
    static void pollUntilChecked(UpdateWindow& window)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window.updateRequest && std::chrono::steady_clock::now() < deadline) {
            window.checkForReceipt();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(window.updateRequest, nullptr) << "the check did not end within 60 s";
    }

    static TextLink* releaseNotes(UpdateWindow& window)
    {
        for (size_t i = 0; i < window.getElementCount(); ++i)
            if (auto* link = dynamic_cast<TextLink*>(window.getElement(i).get()))
                return link;
        return nullptr;
    }

    std::string mFolder;
    std::string mRoot;
    std::unique_ptr<LoopbackService> mService;
};

TEST_F(UpdateWindowTest, NewsShowsItsPictureAtHalfSizeAndAClickOpensTheLink)
{
    setStatusFile("News 7 NewsLink https://news.example/7");
    nettest::OpenerStub opener;
    SmartReference<UpdateWindow> window(new UpdateWindow());
    EXPECT_FALSE(window->finished());
    pollUntilChecked(*window);
    EXPECT_STREQ(window->getText(), "Quorvane Lantrix News");
    ImageBox* box = window->imageBox();
    ASSERT_NE(box, nullptr);
    float width = 0, height = 0;
    bool stretchX = false, stretchY = false;
    box->getDesiredSize(width, height, stretchX, stretchY);
    EXPECT_EQ(width, 400.0f);
    EXPECT_EQ(height, 200.0f);
    EXPECT_EQ(window->getDefaultWidth(), 412.0f);
    EXPECT_EQ(window->getDefaultHeight(), 212.0f);
    EXPECT_EQ(releaseNotes(*window), nullptr);
    EXPECT_FALSE(window->finished()) << "shown until the user acts";

    UpdateWindow::onClickImage(box, window.get());
    EXPECT_EQ(opener.opened(1), "https://news.example/7\n");
    window->checkForReceipt();
    EXPECT_TRUE(window->finished());
    EXPECT_EQ(window->getElementCount(), 0u);
}

TEST_F(UpdateWindowTest, AnUpdateShowsReleaseNotesAndAClickShowsThePackagesFolder)
{
    setStatusFile("UpdateVersion 5023 UpdateHost " + mService->host() +
                  " UpdatePathMac /p.pkg UpdateNotesLink https://notes.example/5023");
    nettest::OpenerStub opener;
    SmartReference<UpdateWindow> window(new UpdateWindow());
    pollUntilChecked(*window);
    EXPECT_STREQ(window->getText(), "Software Update Available");
    EXPECT_EQ(window->updateStatus.patchPath, mFolder + "/patch_5023.pkg");
    TextLink* notes = releaseNotes(*window);
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->getText(), "Release Notes");
    EXPECT_EQ(window->getDefaultHeight(), 212.0f + 20.0f + 4.0f) << "a second row for the link";

    notes->action();
    EXPECT_EQ(opener.opened(1), "https://notes.example/5023\n");
    UpdateWindow::onClickImage(window->imageBox(), window.get());
    EXPECT_EQ(opener.opened(2), "https://notes.example/5023\n" + mFolder + "/\n")
        << "the package's folder, never the package";
    window->checkForReceipt();
    EXPECT_TRUE(window->finished()) << "the program keeps running";
}

TEST_F(UpdateWindowTest, NothingToShowEndsTheCheck)
{
    struct Case {
        const char* name;
        std::string status;
        const char* picture;  // bytes put in place of news.jpg, or null
    };
    const Case cases[] = {
        {"nothing offered", "News 0", nullptr},
        {"a picture that does not read", "News 9", "not a picture"},
    };
    for (const Case& c : cases) {
        setStatusFile(c.status);
        if (c.picture)
            writeWindowTestFile(mRoot + "/qorv/autoupdate/lantrix5/news.jpg", c.picture);
        std::string before;
        Log::getBuffer(before, false);
        SmartReference<UpdateWindow> window(new UpdateWindow());
        pollUntilChecked(*window);
        EXPECT_TRUE(window->finished()) << c.name;
        std::string log;
        Log::getBuffer(log, false);
        EXPECT_NE(log.find("update check: no news/patch available", before.size()), std::string::npos) << c.name;
    }
}

TEST_F(UpdateWindowTest, WithoutAHostNoRequestLeaves)
{
    brevel::Update::setServiceHost("");
    setStatusFile("News 7");
    SmartReference<UpdateWindow> window(new UpdateWindow());
    window->checkForReceipt();
    EXPECT_TRUE(window->finished());
    EXPECT_TRUE(mService->requests().empty());
}

}  // namespace
}  // namespace qorv
