/*
 * Drives the controls directly with synthetic mouse events and checks sizes, click counts and the
 * art or icon chosen, without drawing anything. Texture sizes are registered by name before the
 * textures are created, so that the expected widths are known numbers.
 */
#include "gui/Buttons.h"

#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

const Input kInput{};

TEST(ButtonTest, DesiredSizeFollowsCaptionAndIcon)
{
    GUIDraw::setTextureSize("icon16.tga", 16, 16, false);
    SmartReference<GUITexture> icon = GUIDraw::createTexture("icon16.tga");
    SmartReference<Button> b(new Button(nullptr));
    b->setIcon(icon.get());
    float w, h;
    bool sx = false, sy = false;
    b->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 20.0f) << "icon only: icon width + 4";
    // No fixed height is set, so this is Theme::controlHeight.
    EXPECT_EQ(h, 20.0f);
    b->setText("Apply");
    b->getDesiredSize(w, h, sx, sy);
    // 16 is the icon width and 12 the font size, the margin used when icon and caption are both
    // present.
    EXPECT_EQ(w, std::floor(b->getFont().getStringWidth("Apply") + 16.0f + 12.0f));
    SmartReference<Button> plain(new Button("Apply"));
    plain->setFixedHeight(30);
    plain->getDesiredSize(w, h, sx, sy);
    // The fixed height of 30 also replaces the control height in the width.
    EXPECT_EQ(w, std::floor(plain->getFont().getStringWidth("Apply") + 30.0f));
    GUIDraw::destroy();
}

TEST(ButtonTest, ClickNeedsPressAndReleaseOverTheButton)
{
    int clicks = 0;
    SmartReference<Control> parent(new Control());
    parent->setBounds(GUIRect(100, 100, 300, 300));
    SmartReference<Button> b(new Button("Go"));
    // Mouse positions below are in world space while these bounds are relative to the parent, so
    // the test also covers the conversion between them: world (120, 120) becomes (20, 20), inside
    // the button.
    b->setBounds(GUIRect(10, 10, 60, 30));  // world (110, 110)-(160, 130)
    parent->add(b);
    b->callback = [&clicks] { ++clicks; };
    struct Case {
        const char* name;
        float dragX, dragY;  // a drag before the release, world
        float upX, upY;
        int clicks;
    };
    const Case cases[] = {
        {"click", 120, 120, 120, 120, 1},
        {"dragged off", 200, 200, 200, 200, 0},
        {"dragged off and back", 120, 115, 121, 121, 1},
    };
    for (const Case& c : cases) {
        clicks = 0;
        b->mouseDown(Input::LMB, 120, 120, kInput);
        EXPECT_TRUE(b->getPressed()) << c.name;
        // Each case is first dragged to (100, 100) in the parent's space, outside the button, to
        // prove that it disarms; the case's own drag then decides whether it is armed again.
        b->mouseDrag(Input::LMB, 200, 200, 0, 0, kInput);
        EXPECT_FALSE(b->getPressed()) << c.name;
        b->mouseDrag(Input::LMB, c.dragX, c.dragY, 0, 0, kInput);
        b->mouseUp(Input::LMB, c.upX, c.upY, kInput);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_FALSE(b->getPressed());
    }
    clicks = 0;
    b->setEnabled(false);
    b->mouseDown(Input::LMB, 120, 120, kInput);
    b->mouseUp(Input::LMB, 120, 120, kInput);
    EXPECT_EQ(clicks, 0) << "a disabled button ignores clicks";
}

TEST(ToggleButtonTest, StateShowsAsLitWithOneIconAndAsTheIconWithTwo)
{
    GUIDraw::setTextureSize("on.tga", 16, 16, false);
    GUIDraw::setTextureSize("off.tga", 16, 16, false);
    SmartReference<ToggleButton> one(new ToggleButton());
    SmartReference<GUITexture> on = GUIDraw::createTexture("on.tga"), off = GUIDraw::createTexture("off.tga");
    one->setIcons(on.get(), nullptr);
    // A new toggle starts on, and a single icon shows that as lit.
    EXPECT_TRUE(one->getLit());
    one->mouseUp(Input::RMB, 0, 0, kInput);  // any button's release toggles
    EXPECT_FALSE(one->isToggledOn());
    EXPECT_FALSE(one->getLit());

    bool value = true;
    SmartReference<ToggleButton> two(new ToggleButton());
    two->setIcons(on.get(), off.get());
    two->trackLambda([&value] { return value; }, [&value](bool v) { value = v; });
    EXPECT_FALSE(two->getLit());
    // Changed behind the control's back: just the getter can reveal it, and animateSelf is what
    // asks.
    value = false;
    two->animateSelf();
    EXPECT_EQ(two->getIcon(), off.get()) << "follows the bound value within a tick";
    two->setToggleState(true);
    // The request goes through the setter, and the icon then follows the getter's answer.
    EXPECT_TRUE(value);
    EXPECT_EQ(two->getIcon(), on.get());
    EXPECT_FALSE(two->getLit());
    GUIDraw::destroy();
}

struct Obj {
    bool flag;
};

// Covers a selection that disagrees, the click that makes it agree, a silent write and a release
// outside the box.
TEST(CheckBoxTest, MixedSelectionShowsMixedArtAndAClickWritesAll)
{
    Obj a{true}, b{false};
    std::vector<Obj*> selection = {&a, &b};
    SmartReference<CheckBox> box(new CheckBox("Visible"));
    box->setBounds(GUIRect(0, 0, 100, 20));
    box->trackMulti<Obj, bool>(selection, [](Obj* o) { return o->flag; }, [](Obj* o, bool v) { o->flag = v; });
    EXPECT_NE(box->currentTexture(), nullptr);
    // The box is neither hovered nor pressed, so the name comes from the normal row of the art
    // table.
    EXPECT_NE(box->currentTexture()->name.find("checkboxmixed.tga"), std::string::npos);
    int calls = 0;
    box->callback = [&calls] { ++calls; };
    box->mouseDown(Input::LMB, 10, 10, kInput);
    box->mouseUp(Input::LMB, 10, 10, kInput);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(a.flag) << "the negation of the value read (the first object's)";
    EXPECT_FALSE(b.flag);
    // Both flags are now false. The full file name matters: "checkboxchecked.tga" does not contain
    // "checkbox.tga".
    EXPECT_NE(box->currentTexture()->name.find("checkbox.tga"), std::string::npos);

    box->setChecked(true);
    EXPECT_EQ(calls, 1) << "setChecked runs no callback";
    EXPECT_TRUE(a.flag && b.flag);
    box->mouseDown(Input::LMB, 10, 10, kInput);
    // x = 500 lies beyond the right edge at 100, so the value stays while the pressed state is
    // still cleared.
    box->mouseUp(Input::LMB, 500, 10, kInput);  // released outside
    EXPECT_TRUE(a.flag);
    EXPECT_FALSE(box->getPressed());
    float w, h;
    bool sx, sy;
    box->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 14.0f + 4.0f + box->getFont().getStringWidth("Visible")) << "the box art is 14 points";
}

}  // namespace
}  // namespace qorv
