/*
 * Builds the project list as a panel of rows, and renders each row's picture by drawing a linked
 * material into a texture of its own. A scene change or a project's creation or deletion makes the
 * panel discard its rows and build new ones from the scene's object ids. The animation step drives
 * the pictures: a row compares its project's composite count with the one its picture was made at,
 * and renders when they differ. Rows hold ids rather than pointers and share the panel's
 * previewer, which therefore has to exist before the first row is made.
 */
#include "texproject/MiniLayerProjectSelector.h"

#include "gui/Buttons.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "gui/GUIDraw.h"
#include "gui/ScrollBox.h"
#include "gui/Text.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <algorithm>

namespace qorv {
namespace {

// The thin line under each row.
class SelectorDivider : public Control {
public:
    // One unit tall and stretched across the row, so it adds almost nothing to the list's height.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = 1.0f;
        height = 1.0f;
        stretchX = true;
        stretchY = false;
    }
    void drawSelf() const override
    {
        const float parentWidth = getParent() ? getParent()->getBounds().getWidth() : getBounds().getWidth();
        const float y = getBounds().getY1();
        GUIDraw::line(0.0f, y, parentWidth, y, 1.0f, 0.02f, 0.02f, 0.02f, 1.0f);
    }
};

// The fallback is resolved at each call, so a panel made with a null scene follows whichever scene
// the editor holds at that moment. Null when there is neither.
Scene* selectorScene(Scene* scene) { return scene ? scene : (Editor::Main ? Editor::Main->getScene() : nullptr); }

}  // namespace

std::function<void(PainterSceneObject&)> PSListEntry::selectObject;

SmartReference<TextureResource> createProjectThumbnail(LayerProject* project, uint16_t width, uint16_t height,
                                                       SmartReferenceObject* previewer, uint32_t* pendingTransaction)
{
    // Cleared before the checks, so an early return cannot leave the caller waiting on a compile
    // from an earlier call.
    if (pendingTransaction)
        *pendingTransaction = 0;
    const MaterialPalette::ThumbnailRenderer& renderer = MaterialPalette::thumbnails;
    Scene* scene = project && project->owner ? project->owner->scene : nullptr;
    // Everything the render depends on is checked before a material or texture is created, so a
    // refused call leaves nothing behind.
    if (!project || project->getCompositeCount() == 0 || !scene || !previewer || !renderer.draw ||
        !rux::Render::getInitialized() || width == 0 || height == 0)
        return nullptr;
    // A material of this render only, kept out of the scene's set, wearing every channel
    // of the project; linked without events, so no panel or project hears of it.
    SmartReference<Material> material = scene->materials.create("Preview Link Mat", nullptr, false, false);
    if (!material)
        return nullptr;
    project->makeMaterialLinker().linkMaterial(material.get(), project->channels.word(), false);

    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    desc.global = false;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
    if (!texture)
        return nullptr;
    // The block bounds the keeper's lifetime: the previous output is bound again when it closes,
    // on the early return as well. The output is declared after the keeper and so goes first.
    uint32_t pending = 0;
    {
        // The panel asks from its animation step, between the window's draws.
        LayerPaintSupport::OutputKeeper keeper(true);
        rux::Output output;
        if (!output.create(&texture->getTexture(), nullptr))
            return nullptr;
        pending = renderer.draw(previewer, material, &output, false, false);
        output.destroy();
    }
    // The texture holds no picture yet; it is released here, and the next attempt creates a new
    // one.
    if (pending) {
        if (pendingTransaction)
            *pendingTransaction = pending;
        return nullptr;
    }
    return texture;
}

// Renders at once, so a row for an already composited project can have its picture before its
// first draw. Rebuilding the list makes new rows and therefore renders each picture again.
PSListEntry::PSListEntry(Scene* scene, uint64_t objectId, const SmartReference<SmartReferenceObject>& previewer)
    : mScene(scene), mObjectId(objectId), mPreviewer(previewer)
{
    refreshThumbnail();
}

// Runs at every animation step, so the usual case has to be cheap: with a picture made at count 3
// and a project still at 3 it returns at once, and at 4 it renders.
void PSListEntry::refreshThumbnail()
{
    PainterSceneObject* object = getPSO();
    LayerProject* project = object ? object->getProject() : nullptr;
    if (!project || (mThumbnail && mThumbnailCount == project->getCompositeCount()))
        return;
    // While the preview's shaders compile nothing is drawn: ask again once they are done.
    const MaterialPalette::ThumbnailRenderer& renderer = MaterialPalette::thumbnails;
    // Without a ready hook the row cannot tell when the compile ends, so it simply tries the draw
    // again at each step.
    if (mPendingCompile && renderer.ready && !renderer.ready(mPendingCompile))
        return;
    // Read before the render, so the stored count can never be newer than what the picture shows.
    const uint32_t count = project->getCompositeCount();
    SmartReference<TextureResource> made =
        createProjectThumbnail(project, kThumbnailSide, kThumbnailSide, mPreviewer.get(), &mPendingCompile);
    // A failed attempt keeps the old picture and its count, so the row goes on showing it and
    // tries again at the next step.
    if (!made)
        return;
    mThumbnail = made;
    mThumbnailCount = count;
}

void PSListEntry::animateSelf()
{
    Control::animateSelf();
    refreshThumbnail();
}

// The type is compared before the static_cast, because an id may belong to another kind of object.
// Callers must expect null.
PainterSceneObject* PSListEntry::getPSO() const
{
    Scene* scene = selectorScene(mScene);
    SceneObject* object = scene ? scene->findObjectByID(mObjectId) : nullptr;
    return object && object->getType() == PainterSceneObject::kType ? static_cast<PainterSceneObject*>(object)
                                                                     : nullptr;
}

void PSListEntry::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = 100.0f;
    height = kRowHeight;
    stretchX = true;
    stretchY = false;
}

void PSListEntry::drawSelf() const
{
    const PainterSceneObject* object = getPSO();
    if (!object)
        return;
    const GUIRect& b = getBounds();
    GUIRect background(b.getX0() + 1.0f, b.getY0() + 1.0f, b.getX1() - 1.0f, b.getY1());
    if (mPressed)
        background.setColor(Theme::pressedBgColor);
    else if (getMouseOver())
        background.setColor(Theme::selectedBgColor);
    else
        background.setColor(0.07f, 0.07f, 0.07f, 1.0f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(background);
    GUIDraw::end();

    // Half of what the 64-unit picture leaves of the row: (72 - 64) / 2 = 4.
    const float margin = (kRowHeight - 64.0f) * 0.5f;
    if (mThumbnail && mThumbnail->getTexture().valid(false)) {
        GUITexture picture;
        picture.texture = &mThumbnail->getTexture();
        picture.width = mThumbnail->getDesc().width;
        picture.height = mThumbnail->getDesc().height;
        // Mapped as the material palette maps its balls: this device's targets read
        // upright so.
        GUIRect shown(b.getX0() + margin, b.getY1() - margin - 64.0f, b.getX0() + margin + 64.0f, b.getY1() - margin);
        shown.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
        GUIDraw::begin(&picture);
        GUIDraw::rect(shown);
        GUIDraw::end();
    }
    // The name starts at the thumbnail's right edge plus twice its margin.
    Font font = getFont();
    if (mPressed)
        font.setColor(Theme::textPressedColor);
    else if (getMouseOver())
        font.setColor(Theme::textHoverColor);
    // With a margin of 4 the name starts 4 + 64 + 8 = 76 units from the row's left edge.
    const float x = b.getX0() + margin + 64.0f + 2.0f * margin;
    const float y = (b.getY0() + b.getY1()) * 0.5f - font.getSize() * 0.5f;
    // A pure translation, with x and y in the last four elements. The text is printed at the
    // origin, so this matrix alone places it, and the pop keeps it from shifting later drawing.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.print(object->name.c_str());
    rux::Mat::pop();
}

void PSListEntry::mouseDown(MouseButton, float, float, const Input&) { mPressed = true; }

// The coordinates are relative to the row. Dragging off it drops the press and dragging back
// restores it, so only a release over the row selects.
void PSListEntry::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    const GUIRect& b = getBounds();
    mPressed = x >= 0.0f && y >= 0.0f && x <= b.getWidth() && y <= b.getHeight();
}

void PSListEntry::mouseMove(float, float, float, float, const Input&) { mPressed = false; }

void PSListEntry::mouseUp(MouseButton, float, float, const Input&)
{
    if (!mPressed)
        return;
    // Cleared before the selection runs; nothing in this row is touched after the handler or the
    // outline has been called.
    mPressed = false;
    PainterSceneObject* object = getPSO();
    if (!object)
        return;
    if (selectObject) {
        selectObject(*object);
        return;
    }
    // With no editor, no such window or no outline, the click does nothing.
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    if (SceneOutline* outline = window ? window->getOutline() : nullptr) {
        outline->select(object, false, false);
        outline->scrollToSelection();
    }
}

MiniLayerProjectSelector::MiniLayerProjectSelector(Scene* scene) : AutoWindow(kWindowId), mScene(scene)
{
    // Must precede placeUI, whose rows render in their constructors. Without the hook the
    // previewer stays null and the rows show names only.
    if (MaterialPalette::thumbnails.makePreviewer)
        mPreviewer = MaterialPalette::thumbnails.makePreviewer();
    setPadding(6.0f, 4.0f, 4.0f, 4.0f);  // the toolkit's padding, less above and below
    setFrameTexture(GUIDraw::createTexture("windowframefull.tga", 0, 1).get());
    setStretchable(true, true);
    placeUI();
}

void MiniLayerProjectSelector::placeUI()
{
    clearElements();
    std::vector<uint64_t> ids;
    if (Scene* scene = selectorScene(mScene))
        scene->forObjectType<PainterSceneObject>([&](PainterSceneObject* o) { ids.push_back(o->id); });
    mProjectCount = uint32_t(ids.size());
    // Both are plain pointers to controls that clearElements has let go. They stay null when there
    // are no projects, which setBounds checks for.
    mScrollBox = nullptr;
    mList = nullptr;
    if (!ids.empty()) {
        addElement(SmartReference<Control>(new Text("Select a Texture Project")));
        addReturn(1);
        SmartReference<AutoWindow> list(new AutoWindow());
        SmartReference<ScrollBox> scroll(new ScrollBox());
        scroll->setContainedControl(list);
        scroll->setStretchable(true, true);
        addElement(scroll);
        list->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
        list->setVisibleFrame(true);
        list->setStretchable(true, true);
        addReturn(1);
        for (uint64_t id : ids) {
            list->addElement(SmartReference<Control>(new PSListEntry(mScene, id, mPreviewer)));
            list->addReturn(1);
            list->addElement(SmartReference<Control>(new SelectorDivider()));
            list->addReturn(1);
        }
        list->arrangeElements();
        scroll->scroll(0.0f);
        mScrollBox = scroll.get();
        mList = list.get();
    }
    SmartReference<Button> add(new Button("Add Texture Project"));
    add->setTooltip("layerproject_add_texture_project", false);
    add->setStretchable(true, false);
    add->callback = [] {
        if (SceneCommands::addPaintProject)
            SceneCommands::addPaintProject();
    };
    addElement(add);
    // Applies the unchanged bounds again so that the new scroll box gets its height.
    setBounds(getBounds());
    mPendingResize = true;
}

// The scroll box keeps its position and width and takes the panel's height less 60: a panel of 300
// gives it 240, and one of 40 gives 0 rather than a negative height.
void MiniLayerProjectSelector::setBounds(const GUIRect& bounds)
{
    if (mScrollBox) {
        const GUIRect& old = mScrollBox->getBounds();
        mScrollBox->setBounds(
            GUIRect(old.getX0(), old.getY0(), old.getX1(), old.getY0() + std::max(0.0f, bounds.getHeight() - 60.0f)));
    }
    AutoWindow::setBounds(bounds);
}

void MiniLayerProjectSelector::animateSelf()
{
    AutoWindow::animateSelf();
    // The size check that placeUI asks for waits until here and runs once per rebuild, however
    // many events caused rebuilds in between.
    if (mPendingResize) {
        checkResize();
        mPendingResize = false;
    }
}

void MiniLayerProjectSelector::handleEvent(const Event* event)
{
    // The rebuild comes first, so the base class handles the event with the new elements in place.
    if (dynamic_cast<const EventSceneChange*>(event) || dynamic_cast<const EventLayerProjectCreate*>(event) ||
        dynamic_cast<const EventLayerProjectDelete*>(event))
        placeUI();
    AutoWindow::handleEvent(event);
}

}  // namespace qorv
