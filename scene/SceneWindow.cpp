/*
 * Builds the window's controls once in the constructor and ties them together with callbacks that
 * capture the window; later work starts from those callbacks, a key, a layout or the per-frame
 * animateSelf. Typed text first narrows the outline, and the suggestions are then made from the
 * names the outline still shows. A closed pop-up moves to mRetiredPopup and is let go in
 * animateSelf, since the close may come from one of its own handlers. sceneRevert and sceneChanged
 * form a pair around a scene replacement and hand over object ids through mSavedSelection.
 */
#include "scene/SceneWindow.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "core/StringFormat.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/LockableControl.h"
#include "gui/MenuButton.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/SearchTag.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"
#include "scene/Editor.h"
#include "scene/PropertiesWindow.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SearchMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Window height minus both boxes: padding, the button row, the search row and the
// separator, as the layout below adds them up.
constexpr float kChromeHeight = 67.0f;
// What the outline box needs above its own height before the properties box fits.
constexpr float kOutlineChrome = 71.0f;  // 3 + 27 + 41
// Counts object names and kind names together: three matching names leave room for two kinds.
constexpr size_t kMaxSuggestions = 5;
constexpr float kPopupRoom = 210.0f;
constexpr float kNoLayoutHeight = 4.0f;

std::string windowLower(const std::string& s) { return StringFormat::getLowerCase(s.c_str()); }

// "bake projects" shows as "Bake Projects".
std::string titleCase(std::string s)
{
    bool start = true;
    for (char& c : s) {
        // The cast matters for bytes above 127, which are negative where char is signed and
        // outside what toupper accepts.
        if (start && c != ' ')
            c = (char)std::toupper((unsigned char)c);
        start = c == ' ';
    }
    return s;
}

template <typename F>
ControlCallback action(F f)
{
    ControlCallback callback;
    callback = std::move(f);
    return callback;
}

// Keeps the address of the command slot, not its content, and looks at it on each click. A command
// installed or replaced after the window was built therefore works, and an empty slot does
// nothing. The slot has to outlive the control.
ControlCallback command(Function<void()>* entry)
{
    return action([entry] {
        if (*entry)
            (*entry)();
    });
}

}  // namespace

SceneWindow::SceneWindow() : AutoWindow("Scene")
{
    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setDefaultWidth(kDefaultWidth);
    setDefaultHeight(kDefaultHeight);
    setPadding(3.0f, 3.0f, 4.0f, 4.0f);

    // The raw pointer returned stays valid because mIcons holds a reference for as long as the
    // window lives; growth of the vector moves the references, not the textures.
    const auto icon = [this](const char* file) {
        mIcons.push_back(GUIDraw::createIcon(file));
        return mIcons.back().get();
    };
    const auto button = [&](const char* file, const char* tooltip, ControlCallback callback) {
        Button* b = emplaceElement<Button>();
        b->setIcon(icon(file));
        b->setTooltip(tooltip, false);
        b->callback = callback;
        return b;
    };

    // Row 1: adding objects.
    button("scenenewmodel.tga", "outline_newmodel", command(&SceneCommands::importModel));
    {
        MenuButton* lights = emplaceElement<MenuButton>();
        lights->setIcon(icon("scenenewlight.tga"));
        lights->setTooltip("outline_newlight", false);
        lights->setCheckable(false);
        const auto addLight = [](int32_t type) {
            return action([type] {
                if (SceneCommands::addLight)
                    SceneCommands::addLight(type);
            });
        };
        // The numbers are the types handed to addLight and do not follow the menu's order: Omni
        // sends 2 and Spot 1.
        lights->addItem("Directional", SmartReference<GUITexture>(), addLight(0));
        lights->addItem("Omni", SmartReference<GUITexture>(), addLight(2));
        lights->addItem("Spot", SmartReference<GUITexture>(), addLight(1));
        lights->addItem("Sky", SmartReference<GUITexture>(), command(&SceneCommands::addSky));
        lights->getMenu()->setHideLeftGutter(true);
    }
    button("scenenewcamera.tga", "outline_newcamera", command(&SceneCommands::addCamera));
    button("scenenewfog.tga", "outline_newfog", command(&SceneCommands::addFog));
    button("scenenewbaker.tga", "outline_newbaker", command(&SceneCommands::addBaker));
    button("scenenewpaintproject.tga", "outline_newpaintproject", command(&SceneCommands::addPaintProject));
    {
        MenuButton* present = emplaceElement<MenuButton>();
        present->setIcon(icon("scenepresent.tga"));
        present->setTooltip("outline_newpresent", false);
        present->setCheckable(false);
        present->addItem("Backdrop", SmartReference<GUITexture>(), command(&SceneCommands::addBackdrop));
        present->addItem("Shadow Catcher", SmartReference<GUITexture>(), command(&SceneCommands::addShadowCatcher));
        present->addItem("Turntable", SmartReference<GUITexture>(), command(&SceneCommands::addTurntable));
        present->getMenu()->setHideLeftGutter(true);
    }
    // Takes up the spare width, so the three buttons after it sit at the right end of the row.
    addStretchSpace();
    button("scenegroup.tga", "outline_group", command(&SceneCommands::addGroup));
    button("sceneduplicate.tga", "outline_duplicate", command(&SceneCommands::duplicate));
    // `this` travels as the untyped second argument, which onDelete casts back to SceneWindow.
    button("delete.tga", "outline_delete", ControlCallback(&SceneWindow::onDelete, this));
    addReturn(1);

    // Row 2: search and the kind filter.
    mSearchBar = new SearchBar();
    mSearchBar->splitWords = false;
    // The order matters: updateSearchList asks the outline for its filtered names, so the outline
    // must have the new terms first. The check on mOutline covers the time before the constructor
    // has created it.
    mSearchBar->typedTextFunction = [this](const std::string& text) {
        if (mOutline)
            mOutline->setSearchStrings(searchTerms());
        updateSearchList(text);
    };
    mSearchBar->changeFunction = [this] {
        if (mOutline)
            mOutline->setSearchStrings(searchTerms());
        closeSearchPopup();
    };
    mSearchBar->escapeFunction = [this] { searchCancelled(); };
    addElement(mSearchBar);
    addStretchSpace();
    mFilterButton = new MenuButton();
    mFilterButton->setIcon(icon("filter.tga"));
    mFilterButton->setTooltip("outline_filter", false);
    mFilterButton->setCheckable(true);
    {
        struct Kind {
            const char* name;
            uint32_t type;
        };
        // An entry with a null name stands for a separator; the loop below tests for it before
        // using the type.
        static const Kind kKinds[] = {
            {"File Reference", SceneOutline::kExternal}, {"Mesh", SceneOutline::kMesh},
            {"Groom", SceneOutline::kHair}, {"Group", SceneOutline::kGroup}, {nullptr, 0},
            {"Camera", SceneOutline::kCamera}, {"Light", SceneOutline::kLight}, {"Sky", SceneOutline::kSky},
            {nullptr, 0}, {"Bake Project", SceneOutline::kBaker}, {"High", SceneOutline::kBakerSource},
            {"Low", SceneOutline::kBakerDestination}, {"Cage", SceneOutline::kBakerCage},
            {"Texture Project", SceneOutline::kPaintProject}, {nullptr, 0}, {"Backdrop", SceneOutline::kBackdrop},
            {"Fog", SceneOutline::kFog}, {"Shadow Catcher", SceneOutline::kShadowCatcher},
            {"Turntable", SceneOutline::kTurntable}};
        Menu* menu = mFilterButton->getMenu().get();
        for (const Kind& kind : kKinds) {
            if (!kind.name) {
                menu->addSeparator();
                continue;
            }
            const uint32_t type = kind.type;
            // The type is captured by value, one per item. The button is lit from the menu's state
            // after each click, so it stays lit while at least one kind is checked.
            mFilterButton->addItem(kind.name, SmartReference<GUITexture>(), action([this, type] {
                if (mOutline)
                    mOutline->setTypeFilter(type);
                if (mFilterButton)
                    mFilterButton->setLit(mFilterButton->getMenu()->anySelected());
            }));
        }
        menu->setHideLeftGutter(false);
        // Independent check marks together with a menu that stays open let several kinds be picked
        // in one visit.
        menu->setCheckMarkMode(Menu::Independent);
        menu->setCloseOnSelect(false);
        mFilterButton->uncheckAll();
    }
    addElement(mFilterButton);
    addReturn(1);

    // The properties behind the lock wall, then the outline that drives them.
    mProperties = new PropertiesWindow();
    mLockWall = new LockableControl();
    mLockWall->setTooltip("object_locked_control", false);
    mLockWall->setContainedControl(mProperties);
    mPropertiesBox = new ScrollBox();
    // Only the width follows the window. The heights of both boxes are set by setBounds and by the
    // separator.
    mPropertiesBox->setStretchable(true, false);
    mPropertiesBox->setContainedControl(mLockWall);
    // Created after the properties window and the lock wall because its constructor takes both.
    mOutline = new SceneOutline(mProperties.get(), mLockWall.get());
    mOutlineBox = new ScrollBox();
    mOutlineBox->setStretchable(true, false);
    // A starting size only; the first setBounds replaces the height of 328.
    mOutlineBox->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 328.0f));
    mOutlineBox->setContainedControl(mOutline);
    mOutline->dragCallback = [this](float x, float y) { onDragPosition(x, y); };
    mOutline->releaseCallback = [this](float, float) { mDragSpeed = 0.0f; };
    mDragSpeed = 0.0f;

    // Rows 3 to 5.
    addElement(mOutlineBox);
    addReturn(1);
    mSeparator = new Separator();
    mSeparator->setSeparatedControls(mOutlineBox, mPropertiesBox, 32.0f);
    mSeparator->setParentLayout(this);
    addElement(mSeparator);
    addReturn(1);
    addElement(mPropertiesBox);
    arrangeElements();
}

SceneWindow::~SceneWindow()
{
    // The pop-up's callbacks point back here.
    if (mPopup)
        mPopup->close();
    // The focused field writes into the search bar when it loses the focus: let that
    // happen while the bar still exists.
    if (mSearchBar && mSearchBar->isFocused())
        GUI::setFocus(nullptr, nullptr);
}

// ---- Layout ----------------------------------------------------------------------

float SceneWindow::getOutlineHeight() const { return mOutlineBox->getBounds().getHeight(); }

// Moves the box's y1 edge and keeps the other three; a negative height becomes 0. The properties
// box is not adjusted here, that happens in the next full setBounds.
void SceneWindow::setOutlineHeight(float height)
{
    const GUIRect& box = mOutlineBox->getBounds();
    mOutlineBox->setBounds(GUIRect(box.getX0(), box.getY0(), box.getX1(), box.getY0() + std::max(0.0f, height)));
}

void SceneWindow::setBounds(const GUIRect& rect)
{
    // Has to be read before the base class stores the new rectangle, since both the first-layout
    // test and the separator shift need the old height.
    const float previous = getBounds().getHeight();
    AutoWindow::setBounds(rect);
    const float height = rect.getHeight();
    // Leaves 30 units of the width free for the filter button. The offset of 6 is added to both
    // edges, so the bar's height is exactly controlHeight.
    mSearchBar->setBounds(GUIRect(0.0f, 6.0f, rect.getWidth() - 30.0f, Theme::controlHeight + 6.0f));
    // The first layout (the docking layer's placeholder height, or none at all) splits
    // the window between the two boxes, or gives the outline the height a workspace
    // asked for.
    const bool first = !mLaidOut || std::fabs(previous - kNoLayoutHeight) <= std::numeric_limits<float>::epsilon();
    mLaidOut = true;
    if (first) {
        setOutlineHeight(mRequestedOutlineHeight > 0.0f ? mRequestedOutlineHeight : height * 0.5f);
        // The placeholder layout comes before the real one: the request waits for it.
        if (std::fabs(height - kNoLayoutHeight) > std::numeric_limits<float>::epsilon())
            mRequestedOutlineHeight = 0.0f;
    } else if (previous < kMinHeight || height < kMinHeight) {
        // Resizing to or from a height under kMinHeight leaves the split alone, so passing through
        // a very small size does not squeeze the two boxes.
        return;
    }
    const GUIRect& box = mPropertiesBox->getBounds();
    // The properties box gets what remains, never less than 0. A first layout at height 410 with
    // nothing requested gives the outline 205 and the properties 410 − 67 − 205 = 138.
    const float propertiesHeight = std::max(0.0f, height - kChromeHeight - getOutlineHeight());
    mPropertiesBox->setBounds(GUIRect(box.getX0(), box.getY0(), box.getX1(), box.getY0() + propertiesHeight));
    arrangeElements();
    // The outline no longer fits, so the separator is shifted by half the excess plus half the
    // height lost, each rounded up. Going from 410 to 300 with an outline of 260: 260 + 71 = 331
    // is 31 too much, which gives 16 + 55 = 71.
    if (getOutlineHeight() + kOutlineChrome > height)
        mSeparator->shift(std::ceil(std::fabs(height - (getOutlineHeight() + kOutlineChrome)) / 2.0f) +
                          std::ceil((previous - height) / 2.0f));
}

void SceneWindow::serializeWorkspaceAux(std::vector<WorkspaceAux>& out) const
{
    WorkspaceAux aux;
    aux.name = "outlineSize";
    aux.numVal = getOutlineHeight();
    out.push_back(aux);
}

// Values outside the open range 32 to 10000 are ignored. An accepted height is applied at once and
// also remembered, because a first layout would otherwise overwrite it with half the window. A
// request of 250 is used at the placeholder height of 4, kept, used again by the real layout and
// then dropped.
void SceneWindow::deserializeWorkspaceAux(const std::vector<WorkspaceAux>& in)
{
    for (const WorkspaceAux& aux : in)
        if (aux.name == "outlineSize" && aux.numVal > 32.0 && aux.numVal < 10000.0) {
            setOutlineHeight((float)aux.numVal);
            mRequestedOutlineHeight = (float)aux.numVal;
        }
}

// ---- Dragging rows near the edges ------------------------------------------------

void SceneWindow::onDragPosition(float x, float y)
{
    makeLocalSpace(x, y);
    const GUIRect& box = mOutlineBox->getBounds();
    // Reset on each move, so leaving the edge zone or the box's width stops the scrolling. The
    // speed otherwise persists between moves, and a pointer held still at the edge keeps the
    // outline scrolling.
    mDragSpeed = 0.0f;
    if (x > box.getX0() && x < box.getX1()) {
        // There is no outer limit, so a pointer beyond the box vertically scrolls as well. For a
        // box from 60 to 260, y up to 65 scrolls one way and y from 255 the other.
        if (y <= box.getY0() + 5.0f)
            mDragSpeed = -kDragScrollSpeed;
        else if (y >= box.getY1() - 5.0f)
            mDragSpeed = kDragScrollSpeed;
    }
}

void SceneWindow::animateSelf()
{
    // By now the handler that closed the pop-up has returned, so dropping the last reference
    // cannot destroy a callback that is still running.
    mRetiredPopup = nullptr;
    mOutline->followScene(false);
    // A fixed step per call, not scaled by elapsed time.
    if (std::fabs(mDragSpeed) >= std::numeric_limits<float>::epsilon())
        mOutlineBox->scroll(mDragSpeed);
}

// ---- Keys and commands -----------------------------------------------------------

bool SceneWindow::focusedInputKey(const Input& input)
{
    // Constructed on the first call and shared by all later ones.
    static const KeyBind kDuplicate("duplicate"), kGroup("group"), kForwardDelete("forward_delete"),
        kBackspace("backspace");
    Editor* editor = Editor::Main;
    // The key counts as handled even without an editor, so it is not passed on.
    if (input.hasNewShortcut(kDuplicate, false, false, true)) {
        if (editor)
            editor->duplicateSelection();
        return true;
    }
    if (input.hasNewShortcut(kGroup, false, false, true)) {
        if (editor)
            editor->groupSelection();
        return true;
    }
    if (input.hasShortcut(kForwardDelete, true, true, true) || input.hasShortcut(kBackspace, true, true, true)) {
        deleteSelection();
        return true;
    }
    return false;
}

void SceneWindow::onDelete(Control*, void* window)
{
    if (auto* self = static_cast<SceneWindow*>(window))
        self->mOutline->deleteSelection();
}

void SceneWindow::deleteSelection()
{
    mOutline->deleteSelection();
    Editor* editor = Editor::Main;
    if (editor && editor->getScene())
        ++editor->getScene()->changeCount;
    // Only marks the push as pending; it is not carried out here.
    if (editor)
        editor->setHistoryPushPending(true);
}

void SceneWindow::sceneRevert()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    // Ids are kept because the objects themselves may not survive the rebuild. They are appended,
    // and sceneChanged empties the list once it has used them.
    for (const SmartReference<SceneObject>& object : scene->selection)
        mSavedSelection.push_back(object->id);
}

void SceneWindow::sceneChanged()
{
    // The first object found replaces the old selection at once: passing through an
    // empty selection would rebuild the tool bar without the selection's tools and so
    // drop the tool in use (the painter after an undone stroke).
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    bool replaced = false;
    if (scene)
        for (uint64_t id : mSavedSelection)
            if (SceneObject* object = scene->findObjectByID(id)) {
                // The second argument is false for the first object found and true afterwards.
                // With ids 7, 9 and 12 saved and 7 gone, 9 replaces the selection and 12 is added
                // to it.
                mOutline->select(object, replaced, false);
                replaced = true;
            }
    // None of the ids was found, or there is no scene: the selection is emptied after all.
    if (!replaced)
        mOutline->select(nullptr, false, false);
    mSavedSelection.clear();
}

// ---- Search ----------------------------------------------------------------------

std::vector<std::string> SceneWindow::searchTerms() const
{
    // The text being typed comes first, then the tags already entered. With neither, the list is
    // empty.
    std::vector<std::string> terms;
    const std::string text = mSearchBar->getText();
    if (!text.empty())
        terms.push_back(text);
    for (const SearchTag* tag : mSearchBar->getTags())
        terms.push_back(tag->getText());
    return terms;
}

// Each Escape undoes one step: the first closes the pop-up, the next clears the text, and the one
// after that takes the highlight and the focus away.
void SceneWindow::searchCancelled()
{
    if (mPopup) {
        mPopup->close();
        mRetiredPopup = mPopup;
        mPopup = nullptr;
    } else if (!mSearchBar->getText().empty()) {
        mSearchBar->replaceString("");
    } else {
        mSearchBar->setHighlight(false);
        GUI::setFocus(nullptr, nullptr);
    }
}

void SceneWindow::closeSearchPopup()
{
    if (mPopup) {
        mPopup->close();
        mRetiredPopup = mPopup;
        mPopup = nullptr;
        // The pointer may have been over an item of the pop-up or pressed on it, so the GUI's
        // hover and press state is dropped along with it.
        GUI::releaseMouseOver();
        GUI::clearMouseDown();
    }
    mSearchBar->setHighlight(false);
}

std::vector<std::string> SceneWindow::getSuggestions() const
{
    std::vector<std::string> out;
    if (mPopup)
        for (unsigned i = 0; i < mPopup->getItemCount(); ++i)
            out.push_back(mPopup->getItem((int)i)->caption);
    return out;
}

void SceneWindow::updateSearchList(const std::string& text)
{
    if (text.empty()) {
        closeSearchPopup();
        return;
    }
    std::vector<std::string> names;
    mOutline->getFilteredNames(names);
    const size_t n = names.size();

    std::vector<std::string> kinds;
    // Kinds only fill the places the object names leave free; five or more names leave none.
    if (n <= 4)
        for (const SceneOutline::TypeName& kind : SceneOutline::typeNames()) {
            if (n + kinds.size() >= kMaxSuggestions)
                break;
            const std::string key = kind.name;
            if (key.find(text) == std::string::npos)
                continue;
            // An object that bears a kind's name in any case stands in for it, so the same caption
            // does not appear twice.
            const bool named = std::any_of(names.begin(), names.end(),
                                           [&](const std::string& name) { return windowLower(name) == key; });
            if (!named)
                kinds.push_back(key);
        }
    if (names.empty() && kinds.empty()) {
        closeSearchPopup();
        return;
    }

    // Noted before mPopup is assigned below, as the placement at the end needs to know whether the
    // pop-up is new.
    const bool opening = !mPopup;
    if (mPopup) {
        mPopup->clearItems();
    } else {
        mPopup = new SearchMenu();
        mPopup->setCloseOnSelect(true);
    }
    mSearchBar->setHighlight(true);
    SearchMenu* popup = mPopup.get();
    // While the pop-up has the focus, typing is passed on to the bar. That can lead back into
    // updateSearchList and close the pop-up, so mPopup is tested again before the focus returns to
    // it.
    popup->onText = [this](const std::string& typed) {
        mSearchBar->forceString(typed.c_str());
        if (mPopup)
            GUI::setFocus(SmartReference<Control>(mPopup.get()), nullptr);
    };
    popup->onBackspace = [this] { mSearchBar->forceBackspace(); };
    popup->onReturn = [this] { mSearchBar->forceEnter(); };
    popup->onEscape = [this] {
        if (mPopup) {
            mPopup->close();
            mRetiredPopup = mPopup;
            mPopup = nullptr;
        }
        // Unlike searchCancelled, which is run from the bar itself, this has to hand the focus
        // back to the bar.
        mSearchBar->setFocused();
    };

    // By where the text first occurs, earliest first; names without it (npos) last.
    const std::string lowered = windowLower(text);
    // Holds pointers into `names`, which must not change until the items have been added.
    std::vector<std::pair<size_t, const std::string*>> order;
    order.reserve(names.size());
    for (const std::string& name : names)
        order.emplace_back(windowLower(name).find(lowered), &name);
    // For "ca", "Camera" (0) comes before "Big Cat" (4). npos is the largest size_t, which puts
    // names without the text at the end; names with equal positions have no fixed order.
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The caption is captured by value, since the handler runs long after `names` and `kinds` are
    // gone.
    const auto choose = [this](const std::string& caption) {
        return action([this, caption] {
            mSearchBar->replaceString(caption.c_str());
            mSearchBar->forceEnter();
            // forceEnter may already have closed the pop-up through the bar's changeFunction. If
            // not, it is retired here and not released, because this handler belongs to one of its
            // items.
            if (mPopup) {
                mRetiredPopup = mPopup;
                mPopup = nullptr;
            }
        });
    };
    for (const auto& [position, entry] : order) {
        const std::string& name = *entry;
        if (popup->getItemCount() >= kMaxSuggestions)
            break;
        const auto& tags = mSearchBar->getTags();
        // Names already entered as tags are skipped and do not use up one of the five places.
        if (std::any_of(tags.begin(), tags.end(), [&](const SearchTag* tag) { return name == tag->getText(); }))
            continue;
        popup->addItem(name, choose(name));
    }
    // No limit is needed here, as the kinds were counted against the names when they were
    // collected.
    for (const std::string& kind : kinds) {
        const std::string caption = titleCase(kind);
        popup->addItem(caption, choose(caption));
    }

    // Shown beside the bar's far corner once the bar is in a frame, above it when there
    // is no room below.
    if (mSearchBar->getFrame()) {
        // Comes before getDesiredSize so that the height h includes the items just added.
        popup->recalculateElementBounds();
        float w = 0.0f, h = 0.0f;
        bool sx = false, sy = false;
        popup->getDesiredSize(w, h, sx, sy);
        const GUIRect& bar = mSearchBar->getBounds();
        float x = bar.getWidth(), y = 0.0f;
        // Converts the point in place; adding the frame's view position then gives the coordinates
        // that moveTo receives.
        mSearchBar->makeWorldSpace(x, y);
        UIFrame* frame = mSearchBar->getFrame();
        if (opening && frame->belowWorkArea(int32_t(y - kPopupRoom)))
            y += bar.getHeight() + h;
        popup->moveTo(x + (float)frame->getViewPosX(), y + (float)frame->getViewPosY());
    }
}

}  // namespace qorv
