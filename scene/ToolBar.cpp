#include "scene/ToolBar.h"

#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "scene/Event.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/ToolSettingsWindow.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <string>

namespace qorv {

namespace {

// Tools of codes whose library has not registered them yet are left out without the
// factory's error: the tool bar asks for every code of its lists on each rebuild.
void appendToolBarTools(const std::vector<uint32_t>& codes, std::vector<SmartReference<VPTool>>& tools)
{
    for (uint32_t code : codes)
        if (VPTool::knowsType(code))
            if (VPTool* tool = VPTool::allocByType(code))
                tools.emplace_back(tool);
}

// The button art of every tool type by its code (the tools live in libraries above the
// tool bar, which knows them only by code); a type without art shows its first letter.
struct ToolBarIcon {
    uint32_t code;
    const char* image;
};
constexpr ToolBarIcon kToolBarIcons[] = {
    {makeToolCode('R', 'M', 'R', 'a'), "toolbarraster.tga"},
    {makeToolCode('R', 'M', 'H', 'y'), "toolbarhybrid.tga"},
    {makeToolCode('R', 'M', 'R', 'T'), "toolbarrt.tga"},
    {makeToolCode('S', 'L', 'C', 'T'), "toolbarselect.tga"},
    {makeToolCode('T', 'R', 'S', 'L'), "toolbartranslate.tga"},
    {makeToolCode('R', 'O', 'T', '8'), "toolbarrotate.tga"},
    {makeToolCode('S', 'C', 'L', 'E'), "toolbarscale.tga"},
    {makeToolCode('X', 'F', 'R', 'M'), "toolbartransform.tga"},
    {makeToolCode('S', 'A', 'S', 'M'), "toolbarselectmarquee.tga"},
    {makeToolCode('S', 'A', 'S', 'E'), "toolbarselectcircle.tga"},
    {makeToolCode('L', 'A', 'P', 'L'), "toolbarselectlasso.tga"},
    {makeToolCode('L', 'A', 'P', 'S'), "toolbarselectpoly.tga"},
    {makeToolCode('P', 'F', 'U', 'L'), "toolbartransform.tga"},
    {makeToolCode('P', 'T', 'R', 'S'), "toolbartranslate.tga"},
    {makeToolCode('P', 'R', 'O', 'T'), "toolbarrotate.tga"},
    {makeToolCode('P', 'S', 'C', 'L'), "toolbarscale.tga"},
    {makeToolCode('P', 'F', 'T', 'R'), "toolbartransform.tga"},
    {makeToolCode('P', 'M', 'F', 'L'), "toolbartransform.tga"},
    {makeToolCode('C', 'A', 'M', 'R'), "toolbarcameralimits.tga"},
    {makeToolCode('C', 'E', 'N', 'T'), "toolbarcenter.tga"},
    {makeToolCode('F', 'O', 'C', 'U'), "toolbarfocus.tga"},
    {makeToolCode('L', 'C', 'O', 'N'), "toolbarlightcontroller.tga"},
    {makeToolCode('B', 'A', 'K', 'O'), "toolbarbakeroffset.tga"},
    {makeToolCode('B', 'A', 'K', 'S'), "toolbarbakerskew.tga"},
    // Painting and painted selections.
    {makeToolCode('L', 'P', 'N', 'T'), "toolbarbrush.tga"},
    {makeToolCode('L', 'P', 'E', 'R'), "toolbarerase.tga"},
    {makeToolCode('S', 'M', 'D', 'G'), "toolbarsmudge.tga"},
    {makeToolCode('C', 'L', 'S', 'T'), "toolbarclone.tga"},
    {makeToolCode('F', 'L', 'F', 'L'), "toolbarfloodfill.tga"},
    {makeToolCode('G', 'R', 'D', 'T'), "toolbargradient.tga"},
    {makeToolCode('D', 'E', 'C', 'L'), "toolbardecal.tga"},
    {makeToolCode('L', 'P', 'M', 'S'), "toolbarselectmarquee.tga"},
    {makeToolCode('L', 'P', 'M', 'E'), "toolbarselectcircle.tga"},
    {makeToolCode('L', 'P', 'P', 'S'), "toolbarselectpoly.tga"},
    {makeToolCode('L', 'P', 'P', 'L'), "toolbarselectlasso.tga"},
    {makeToolCode('L', 'P', 'F', 'S'), "toolbarselectface.tga"},
    {makeToolCode('L', 'P', 'U', 'S'), "toolbarselectisland.tga"},
    {makeToolCode('L', 'P', 'C', 'S'), "toolbarselectmesh.tga"},
    {makeToolCode('W', 'A', 'N', 'D'), "toolbarselectwand.tga"},
    // Splines.
    {makeToolCode('S', 'P', 'L', 'P'), "toolbarsplinepoint.tga"},
    {makeToolCode('S', 'P', 'S', 'H'), "toolbarsplinerect.tga"},
    {makeToolCode('S', 'P', 'S', 'O'), "toolbarsplineoval.tga"},
    {makeToolCode('S', 'P', 'S', 'P'), "toolbarsplinepoly.tga"},
    {makeToolCode('S', 'P', 'L', 'I'), "toolbarsplineline.tga"},
    {makeToolCode('S', 'P', 'E', 'N'), "toolbarsplinepen.tga"},
    {makeToolCode('S', 'P', 'C', 'V'), "toolbarsplinecurve.tga"},
    {makeToolCode('S', 'P', 'L', 'B'), "toolbarsplinebrush.tga"},
    {makeToolCode('S', 'P', 'T', 'L'), "toolbarsplinetilestrip.tga"},
    {makeToolCode('S', 'P', 'L', 'M'), "toolbarsplineselect.tga"},
};

SmartReference<GUITexture> toolBarIconFor(uint32_t code)
{
    const char* image = ToolBar::iconImageFor(code);
    return image ? GUIDraw::createTexture(image, 0, 1) : nullptr;
}

// One stretched frame of the image over the bounds; nothing without the image.
void drawToolBarImage(const GUITexture* texture, const GUIRect& bounds)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::stretchedFrameRect(bounds, texture->pointWidth(), texture->pointHeight(), true);
    GUIDraw::end();
}

RenderSceneObject* toolBarRenderObject()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? scene->render : nullptr;
}

}  // namespace

BarSeparator::BarSeparator() : mTexture(GUIDraw::createTexture("toolbarseparator.tga", 0, 1)) {}

BarSeparator::~BarSeparator() = default;

void BarSeparator::drawSelf() const { drawToolBarImage(mTexture.get(), getBounds()); }

ToolBar::ToolSettings::ToolSettings()
    : AutoWindow("Tool"), mBackground(GUIDraw::createTexture("toolbarbg.tga", 0, 1)), mOverflow(new Button())
{
    mOverflow->setText(">>");
    mOverflow->setTooltip("More settings (Tool Settings window)", true);
    mOverflow->callback = [] {
        if (Editor::Main)
            if (Window* settings = Editor::Main->getWindow("toolsettings"))
                EditorWindows::showWindow(settings);
    };
}

ToolBar::ToolSettings::~ToolSettings() = default;

void ToolBar::ToolSettings::arrangeElements()
{
    AutoWindow::arrangeElements();
    foldOverflow();
}

namespace {

// A fixed space element (a plain control of no height) or a stretch space: the
// boundaries between a strip's groups of controls.
bool isGroupSpace(const Control& c)
{
    return dynamic_cast<const AutoWindowStretchSpace*>(&c) || (typeid(c) == typeid(Control) && c.getBounds().getHeight() <= 0.0f);
}

}  // namespace

void ToolBar::ToolSettings::foldOverflow()
{
    mFolded.clear();
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    std::vector<SmartReference<Control>> shown;
    for (unsigned i = 0; i < getChildCount(); ++i)
        shown.push_back(getChild(i));
    const auto pastEdge = [&](float limit) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (!isGroupSpace(*shown[i]) && shown[i]->getBounds().getX1() > limit)
                return i;
        return shown.size();
    };
    if (W <= 2.0f * kPadX || pastEdge(W - kPadX) == shown.size())
        return;
    // Room for the overflow button at the right edge; the group the first control past
    // it belongs to goes whole, unless it is the strip's first group (then what fits of
    // it stays).
    size_t cut = pastEdge(W - kPadX - kOverflowSize - 4.0f);
    size_t start = cut;
    while (start > 0 && !isGroupSpace(*shown[start - 1]))
        --start;
    if (start > 0)
        cut = start;
    for (size_t i = cut; i < shown.size(); ++i) {
        mFolded.push_back(shown[i]);
        remove(shown[i]);
    }
    const float y = std::floor(H * 0.5f - kOverflowSize * 0.5f);
    mOverflow->setBounds(GUIRect(W - kPadX - kOverflowSize, y, W - kPadX, y + kOverflowSize));
    add(SmartReference<Control>(mOverflow.get()));
}

void ToolBar::ToolSettings::drawSelf() const { drawToolBarImage(mBackground.get(), getBounds()); }

ToolBar::ToolBar()
    : Window("Tools"), mMiniPanel(new ToolSettings()), mBackground(GUIDraw::createTexture("toolbarbg.tga", 0, 1))
{
    setId("toolbar");
    setVisibleFrame(false);
    mMiniPanel->setPadding(ToolSettings::kPadX, 6, 4, 4);
    mMiniPanel->setVisibleFrame(false);
    mMiniPanel->centerVertically();
    add(SmartReference<Control>(mMiniPanel.get()));
    Window::setBounds(GUIRect(0, 0, 400, kBarHeight));
}

ToolBar::~ToolBar() = default;

int32_t ToolBar::storedRenderer()
{
    const RenderSceneObject* render = toolBarRenderObject();
    return render ? render->renderOptions.renderer : 0;
}

void ToolBar::setTools(const std::vector<SmartReference<SceneObject>>& selection)
{
    mToolObjects.clear();
    for (const SmartReference<SceneObject>& object : selection)
        if (object)
            mToolObjects.push_back(object->id);
    ++mSetToolsCount;
    // A selection made by a press still in progress (a marquee's release, a click in the
    // outline) must not replace the tool that is handling it: the rebuild waits for the
    // first update after the release.
    if (GUI::getMouseDown(Input::LMB)) {
        VPTool::RequestPaletteRebuild = true;
        return;
    }

    std::vector<SmartReference<VPTool>> renderModes;
    appendToolBarTools(VPTool::getSortedRenderModes(), renderModes);
    std::vector<SmartReference<VPTool>> tools;
    appendToolBarTools(VPTool::getSortedSceneTransformTools(), tools);
    appendToolBarTools(VPTool::getSortedSceneSelectionTools(), tools);
    tools.emplace_back();  // the end of the generic tools

    bool oneType = !selection.empty() && selection.front();
    for (const SmartReference<SceneObject>& object : selection)
        oneType = oneType && object && object->getType() == selection.front()->getType();
    if (oneType)
        selection.front()->supplyTools(tools);
    setTools(renderModes, tools);
}

const char* ToolBar::iconImageFor(uint32_t toolType)
{
    for (const ToolBarIcon& icon : kToolBarIcons)
        if (icon.code == toolType)
            return icon.image;
    return nullptr;
}

std::vector<uint32_t> ToolBar::typesWithIcons()
{
    std::vector<uint32_t> types;
    for (const ToolBarIcon& icon : kToolBarIcons)
        types.push_back(icon.code);
    return types;
}

Button* ToolBar::makeToolButton(VPTool& tool, float left)
{
    auto* button = new Button();
    button->setTooltip((std::string("vptool_") + tool.getName()).c_str(), false);
    if (SmartReference<GUITexture> icon = toolBarIconFor(tool.getType()))
        button->setIcon(icon.get());
    else
        button->setText(std::string(tool.getName()).substr(0, 1).c_str());
    button->setBounds(GUIRect(left, 4, left + kButtonSize, 32));
    add(SmartReference<Control>(button));
    return button;
}

void ToolBar::setTools(const std::vector<SmartReference<VPTool>>& renderModes,
                       const std::vector<SmartReference<VPTool>>& tools)
{
    ++mRebuildCount;
    const VPTool* active = ToolState::editor().getActiveTool();
    const uint32_t activeType = active ? active->getType() : 0u;
    const int32_t renderer = storedRenderer();
    // A tool made active by someone else (not one of this bar's, not a temporary tool
    // over one of them) is left in place: the bar only lights none of its buttons.
    const bool foreignActive = active && !ToolState::editor().hasSuspendedTool() &&
                               std::find(mButtonTools.begin(), mButtonTools.end(), active) == mButtonTools.end();

    // The old buttons go with the child list; the compact panel stays the first child.
    mTools.clear();
    mToolButtons.clear();
    mButtonTools.clear();
    mRenderModes.clear();
    mRenderModeButtons.clear();
    clear();
    add(SmartReference<Control>(mMiniPanel.get()));
    mRenderModes.reserve(renderModes.size());

    for (const SmartReference<VPTool>& tool : renderModes) {
        if (!tool)
            continue;
        mRenderModes.push_back(tool);
        const float left = kButtonPitch * float(mRenderModes.size()) - kButtonSize;
        Button* button = makeToolButton(*tool, left);
        const uint32_t type = tool->getType();
        button->callback = [this, type] {
            selectRenderMode(type);
            if (RenderSceneObject* render = toolBarRenderObject())
                render->refreshGUI();
        };
        mRenderModeButtons.push_back(button);
    }
    const float renderModeCount = float(mRenderModes.size());
    const float height = getBounds().getHeight();
    mRenderModeSeparator = new BarSeparator();
    const float modesLeft = kButtonPitch * renderModeCount + 8.0f;
    mRenderModeSeparator->setBounds(GUIRect(modesLeft, 4, modesLeft + 3.0f, height - 4.0f));
    add(SmartReference<Control>(mRenderModeSeparator.get()));

    // The tool list keeps its end marker (object kinds look for it); it gets no button.
    // The active tool keeps its place for an entry of its type, so a new selection does
    // not swap the tool in use for a fresh one of the same kind, unless the fresh one
    // edits something else (then it becomes the tool in use).
    bool keptActive = false;
    for (const SmartReference<VPTool>& listed : tools) {
        SmartReference<VPTool> tool = listed;
        if (tool && !keptActive && active && !foreignActive && tool->getType() == activeType &&
            active->mayStandFor(*tool)) {
            tool = SmartReference<VPTool>(const_cast<VPTool*>(active));
            keptActive = true;
        }
        mTools.push_back(tool);
        if (!tool)
            continue;
        const float n = renderModeCount + float(mToolButtons.size() + 1);
        Button* button = makeToolButton(*tool, kButtonPitch * n - 20.0f);
        const uint32_t type = tool->getType();
        button->callback = [this, type] { selectTool(type); };
        mToolButtons.push_back(button);
        mButtonTools.push_back(tool.get());
    }
    mToolsSeparator = new BarSeparator();
    const float toolsLeft = kButtonPitch * (renderModeCount + float(mToolButtons.size())) + 12.0f;
    mToolsSeparator->setBounds(GUIRect(toolsLeft, 4, toolsLeft + 3.0f, height - 4.0f));
    mToolsSeparator->setHidden(true);
    add(SmartReference<Control>(mToolsSeparator.get()));

    setBounds(getBounds());
    if (keptActive) {
        // The tool in use stays as it is (no deactivation, no change event): only its
        // button is lit and the separator follows its compact settings.
        for (size_t i = 0; i < mButtonTools.size(); ++i)
            mToolButtons[i]->setLit(mButtonTools[i] == active);
        mToolsSeparator->setHidden(mMiniPanel->getElementCount() == 0 && mMiniPanel->getChildCount() == 0);
    } else if (!foreignActive && !selectTool(activeType) && !mButtonTools.empty()) {
        selectTool(mButtonTools.front()->getType());
    }
    if (renderer >= 0 && size_t(renderer) < mRenderModes.size())
        selectRenderMode(mRenderModes[size_t(renderer)]->getType());
}

bool ToolBar::hasToolType(uint32_t typeCode) const
{
    for (const SmartReference<VPTool>& tool : mTools)
        if (tool && tool->getType() == typeCode)
            return true;
    return false;
}

bool ToolBar::selectTool(uint32_t typeCode)
{
    ToolState& state = ToolState::editor();
    uint32_t previousType = 0;
    if (state.getActiveTool()) {
        state.restoreActiveTool();
        if (const VPTool* old = state.getActiveTool())
            previousType = old->getType();
    }
    Window* settings = Editor::Main ? Editor::Main->getWindow("toolsettings") : nullptr;
    auto* toolSettings = dynamic_cast<ToolSettingsWindow*>(settings);
    if (toolSettings)
        toolSettings->clearSettings();
    else if (settings)
        settings->clear();
    mMiniPanel->clearElements();
    mMiniPanel->clear();
    state.setActiveTool(nullptr);  // deactivates the old tool

    VPTool* chosen = nullptr;
    for (size_t i = 0; i < mButtonTools.size(); ++i) {
        VPTool* tool = mButtonTools[i];
        if (tool->getType() != typeCode) {
            mToolButtons[i]->setLit(false);
            continue;
        }
        if (chosen)
            continue;  // a later tool of the same type is left as it is
        chosen = tool;
        state.setActiveTool(SmartReference<VPTool>(tool));  // activates it
        mToolButtons[i]->setLit(true);
        if (toolSettings) {
            tool->placeUI(toolSettings->settingsPanel());
            toolSettings->settingsPlaced();
        } else if (settings) {
            tool->placeUI(*settings);
        }
        tool->placeMiniUI(*mMiniPanel);
        if ((mMiniPanel->getElementCount() > 0 || mMiniPanel->getChildCount() > 0) && mToolsSeparator)
            mToolsSeparator->setHidden(false);
    }
    if (!chosen)
        return false;
    const std::string description = std::string(chosen->getName()) + ": Tool was changed";
    EventQueue::pushEvent(SmartReference<Event>(new EventToolChange(previousType, typeCode)), description.c_str());
    return true;
}

void ToolBar::update()
{
    // A click in progress on a control (a button, a slider of the compact panel) must
    // not see its bar rebuilt under it.
    if (GUI::getMouseDown(Input::LMB))
        return;
    if (VPTool::RequestPaletteRebuild) {
        if (Editor::Main && Editor::Main->getScene())
            setTools(Editor::Main->getScene()->selection);
        else {
            // Copies: the rebuild empties the lists it is handed.
            const std::vector<SmartReference<VPTool>> renderModes = mRenderModes, tools = mTools;
            setTools(renderModes, tools);
        }
        VPTool::RequestPaletteRebuild = false;
        const VPTool* active = ToolState::editor().getActiveTool();
        if (active && active->getType() == VPTool::requestedTool())
            VPTool::requestTool(0);
    }
    const uint32_t requested = VPTool::requestedTool();
    if (requested != 0) {
        if (hasToolType(requested))
            selectTool(requested);
        VPTool::requestTool(0);
    }
}

void ToolBar::globalInputKey(const Input& input)
{
    VPTool* active = ToolState::editor().getActiveTool();
    if (active)
        active->globalInputKey(input);
    const uint32_t shortcut = VPTool::checkToolShortcut(
        input, [this](uint32_t code) { return hasToolType(code); }, active ? active->getType() : 0u);
    if (shortcut != 0)
        VPTool::requestTool(shortcut);
}

void ToolBar::selectRenderMode(uint32_t typeCode)
{
    int32_t index = -1;
    for (size_t i = 0; i < mRenderModes.size(); ++i) {
        const bool match = mRenderModes[i]->getType() == typeCode;
        mRenderModeButtons[i]->setLit(match);
        if (match)
            index = int32_t(i);
    }
    mRenderMethod = index;
    if (index < 0)
        return;
    mRenderMode = typeCode;
    RenderSceneObject* render = toolBarRenderObject();
    if (render && render->renderOptions.renderer != index) {
        render->renderOptions.renderer = index;
        render->refreshGUI();
    }
}

void ToolBar::selectRenderModeAt(int32_t index)
{
    if (index >= 0 && size_t(index) < mRenderModes.size())
        selectRenderMode(mRenderModes[size_t(index)]->getType());
}

void ToolBar::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    const float left = kButtonPitch * float(mRenderModes.size() + mToolButtons.size()) + 16.0f;
    mMiniPanel->setBounds(GUIRect(left, 0, std::max(left, rect.getWidth()), rect.getHeight()));
}

void ToolBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = 400.0f;
    height = kBarHeight;
    stretchX = true;
    stretchY = false;
}

void ToolBar::drawSelf() const { drawToolBarImage(mBackground.get(), getBounds()); }

}  // namespace qorv
