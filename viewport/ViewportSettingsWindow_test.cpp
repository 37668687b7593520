// The 3D viewport's settings window: the wireframe strength slider and text box and
// the two colour pickers of the "Visibility" drawer: where they sit, what they write,
// which values they refuse, and how the editor records their edits for undo.
#include "viewport/ViewportSettingsWindow.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "viewport/ViewportTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

class ViewportSettingsWindowTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        test::ViewportFixture::SetUp();
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
        window = new AutoWindow();
        view->openSettingsWindow(window.get());
        visibility = drawerContents("Visibility");
    }
    void TearDown() override
    {
        window = nullptr;
        view = nullptr;
        test::ViewportFixture::TearDown();
    }

    AutoWindow* drawerContents(const char* title) const
    {
        for (size_t i = 0; i < window->getElementCount(); ++i)
            if (auto* d = dynamic_cast<Drawer*>(window->getElement(i).get()); d && std::string(d->getText()) == title)
                return dynamic_cast<AutoWindow*>(d->getContainedWindow());
        return nullptr;
    }
    // The drawer's elements as text: a row break is "|", a control "Kind:caption".
    std::string layout() const
    {
        std::string out;
        for (size_t i = 0; i < visibility->getElementCount(); ++i) {
            Control* c = visibility->getElement(i).get();
            if (!c)
                out += "|";
            else if (dynamic_cast<Slider*>(c))
                out += std::string("Slider:") + c->getText() + " ";
            else if (dynamic_cast<TextBox*>(c))
                out += "Text ";
            else if (dynamic_cast<ColorPicker*>(c))
                out += std::string("Color:") + c->getText() + " ";
            else if (dynamic_cast<CheckBox*>(c))
                out += std::string("Check:") + c->getText() + " ";
            else
                out += "Space ";
        }
        return out;
    }
    template <class T>
    T* find(const char* caption = nullptr) const
    {
        for (size_t i = 0; i < visibility->getElementCount(); ++i)
            if (auto* c = dynamic_cast<T*>(visibility->getElement(i).get()))
                if (!caption || std::string(c->getText()) == caption)
                    return c;
        return nullptr;
    }
    uint64_t changes() const { return editor->getScene()->changeCount; }
    float strength() const { return view->getSettings().wireframeColor[3]; }

    SmartReference<ViewportScene> view;
    SmartReference<AutoWindow> window;
    AutoWindow* visibility = nullptr;
};

TEST_F(ViewportSettingsWindowTest, VisibilityRowsHoldStrengthAndColorControls)
{
    ASSERT_NE(visibility, nullptr);
    const std::string rows = layout();
    EXPECT_EQ(rows.substr(0, rows.find("Check:Show Guides")),
              "Check:Wireframe Slider:Wireframe Text Color:Wireframe Color |"
              "Check:Show Scale Reference Space Color:Scale Ref Color |");
    Slider* slider = find<Slider>("Wireframe");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getMin(), 0.0f);
    EXPECT_EQ(slider->getMax(), 1.0f);
    EXPECT_EQ(slider->getLogScale(), 3.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);  // the default strength
    // A slider drag is one undo step that renders as it goes; the rest are plain edits.
    EXPECT_EQ(Editor::historyFocusKind(slider), 1);
    EXPECT_EQ(Editor::historyFocusKind(find<TextBox>()), 0);
    EXPECT_EQ(Editor::historyFocusKind(find<ColorPicker>("Wireframe Color")), 0);
    EXPECT_EQ(Editor::historyFocusKind(find<ColorPicker>("Scale Ref Color")), 0);
}

TEST_F(ViewportSettingsWindowTest, StrengthTakesOnlyFiniteValuesClampedToUnitRange)
{
    Slider* slider = find<Slider>("Wireframe");
    TextBox* text = find<TextBox>();
    ASSERT_TRUE(slider && text);
    slider->setValue(0.25f);
    EXPECT_FLOAT_EQ(strength(), 0.25f);
    EXPECT_FLOAT_EQ(text->getConverter().toFloat(), 0.25f);  // one value behind both
    struct Case {
        const char* typed;
        float expect;
        bool restarts;
    };
    const Case cases[] = {
        {"0.75", 0.75f, true}, {"2", 1.0f, true},   {"-1", 0.0f, true},
        {"nan", 0.0f, false},  {"inf", 0.0f, false}, {"0,5", 0.5f, true},  // a comma is a decimal point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const uint64_t before = changes();
        text->setFocused(true);
        text->selectAll();
        text->focusedInputText(c.typed);
        text->textToValue();
        EXPECT_FLOAT_EQ(strength(), c.expect);
        EXPECT_EQ(changes() > before, c.restarts);
        // The colour itself is not the strength's to change.
        EXPECT_FLOAT_EQ(view->getSettings().wireframeColor[0], 0.902f);
    }
}

TEST_F(ViewportSettingsWindowTest, ColorPickersWriteRgbOnlyAndRestartRendering)
{
    struct Case {
        const char* title;
        float* color;
        float fourth;
    };
    ViewportScene::Settings& s = view->getSettings();
    const Case cases[] = {{"Wireframe Color", s.wireframeColor, 0.5f}, {"Scale Ref Color", s.scaleReferenceColor, 1.0f}};
    // Each picker edits its own colour: the scale reference is untouched by the first.
    const float untouched = s.scaleReferenceColor[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ColorPicker* picker = find<ColorPicker>(c.title);
        ASSERT_NE(picker, nullptr);
        const float red[3] = {1.0f, 0.0f, 0.25f};
        const uint64_t before = changes();
        picker->setColor(red, true);
        EXPECT_EQ(c.color[0], 1.0f);
        EXPECT_EQ(c.color[1], 0.0f);
        EXPECT_EQ(c.color[2], 0.25f);
        EXPECT_EQ(c.color[3], c.fourth);
        EXPECT_GT(changes(), before);
        if (c.color == s.wireframeColor) {
            EXPECT_EQ(s.scaleReferenceColor[2], untouched);
        }
        // The swatch shows what the settings hold, also after a change elsewhere.
        c.color[1] = 0.5f;
        EXPECT_FLOAT_EQ(picker->getColor().y, 0.5f);
    }
}

}  // namespace
}  // namespace qorv
