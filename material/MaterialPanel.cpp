// The layer panel of a material: a texture drawer and one drawer per slot, each with a
// list in its title bar (the class on the base layer, the blend mode on other layers).

#include "gui/AutoWindow.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Theme.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSubroutine.h"

#include <cstring>

namespace qorv {

// Indexed by slot and static, so the open state is shared by the materials and outlives a panel
// that is rebuilt. The last two slots start closed.
bool Material::sSubroutineDrawerOpen[16] = {true, true, true, true, true, true, true, true,
                                            true, true, true, true, true, true, false, false};
// These three hooks may be unset, so the code below tests them before calling. The payload hook
// takes a type name and an optional string for the text; null there asks just whether such data is
// present.
Function<bool(const char*, std::string*)> Material::clipboardPayload;
Function<void(Material*, uint32_t, uint32_t)> Material::copySubroutine;
Function<void(Material*, uint32_t, uint32_t)> Material::pasteSubroutine;

// The record holds plain Control references. These casts are unchecked and rely on placeLayerGUI
// having stored exactly these types. A record not yet filled gives null.
AutoWindow* Material::SubroutineSlotInfo::getWindow() const { return static_cast<AutoWindow*>(window.get()); }
Drawer* Material::SubroutineSlotInfo::getDrawer() const { return static_cast<Drawer*>(drawer.get()); }
ListBox* Material::SubroutineSlotInfo::getList() const { return static_cast<ListBox*>(list.get()); }

namespace {

// The position is the numeric blend mode, which placeLayerGUI also stores as the item's id, so the
// order must follow the mode values.
const char* const kBlendNames[kBlendModeCount] = {"Disabled", "Standard", "Add",    "Multiply",   "Overlay",
                                                  "Screen",   "Darken",   "Dodge", "Color burn", "Linear burn"};

// A drawer whose right-click menu the material builds.
class SlotDrawer : public Drawer {
public:
    using Drawer::Drawer;
    ContextMenu* createContextMenu(float, float, const Input&) override
    {
        if (!menuBuilder)
            return nullptr;
        // The caller gets a raw pointer, so the member keeps the menu alive after the return. The
        // next right click builds a new menu and drops this reference to the old one.
        mMenu = menuBuilder();
        return mMenu.get();
    }
    // Set by placeLayerGUI once the drawer is in the panel. While it is empty the drawer has no
    // context menu.
    Function<SmartReference<ContextMenu>()> menuBuilder;

private:
    SmartReference<ContextMenu> mMenu;
};

SmartReference<ListBox> makeList(const Drawer& drawer)
{
    SmartReference<ListBox> list(new ListBox());
    list->getFont().setColor(drawer.getFont().getColor());
    list->setFixedHeight(14);
    list->setBoxless(true);
    list->setMenuAlignment(ListBox::Right);
    list->setFixedWidth(90);
    list->setDisabledTextColor(Theme::materialDisabledSubTextColor);
    return list;
}

// The list shows its selection and is as wide as it, right edge kept.
void narrow(ListBox& list)
{
    const std::string text = list.getSelectedItemName();
    list.setText(text.c_str());
    const GUIRect& old = list.getBounds();
    // Measured in the list's own font. With a right edge at 200 and a text 43 wide, the width
    // becomes 60 and the left edge moves to 140.
    const float width = list.getFont().getStringWidth(text.c_str()) + 17.0f;
    list.setFixedWidth(width);
    list.setBounds(GUIRect::fromXYWH(old.getX1() - width, old.getY0(), width, old.getHeight()));
}

// An empty slot's list shows a dash, as wide as the dash needs, right edge kept: a list
// never narrowed keeps the width it was made with (one point), which shows no caption
// and cuts its box at the drawer's edge.
void showEmpty(ListBox& list)
{
    list.setText("-");
    const GUIRect& old = list.getBounds();
    const float width = list.getFont().getStringWidth("-") + 17.0f;
    list.setFixedWidth(width);
    list.setBounds(GUIRect::fromXYWH(old.getX1() - width, old.getY0(), width, old.getHeight()));
}

// Class names with a leading underscore are kept out of the lists. The name must not be null, so
// callers test that first.
bool startsWithUnderscore(const char* name) { return name[0] == '_'; }

}  // namespace

// The state is remembered even without a material, for the next panel built. With apply set, a
// drawer that already exists is moved at once.
void Material::setSlotDrawerOpen(Material* material, uint32_t slot, bool open, bool apply)
{
    if (slot > 15)
        return;
    sSubroutineDrawerOpen[slot] = open;
    if (apply && material && material->mSlotInfo[slot].drawer)
        material->mSlotInfo[slot].getDrawer()->setOpen(open);
}

// The flag points at the slot's entry in sSubroutineDrawerOpen, so a drawer the user opens or
// closes comes back the same way when the panel is built again.
void Material::onOpenCloseDrawer(Control* control, void* flag)
{
    if (auto* drawer = dynamic_cast<Drawer*>(control))
        *static_cast<bool*>(flag) = drawer->getOpen();
}

// Fills the slot's window again from the current subroutine, using the base layer's data. It needs
// the record placeLayerGUI filled and does nothing without a window and a drawer.
void Material::rebuildUI(SubroutineSlotInfo& info, bool openDrawer)
{
    if (!info.window || !info.drawer || info.slot > 15)
        return;
    // The old controls go before the subroutine is looked at. For a slot that is now empty the
    // window therefore ends up without elements, which onSwitchSubroutine uses to close the
    // drawer.
    info.getWindow()->clearElements();
    MaterialSubroutine* sub = mSubroutines[info.slot].get();
    if (sub)
        if (MaterialSubroutineData* data = sub->getLayerData(0))
            data->placeGUI(info.getWindow(), true);
    // An empty slot closes its drawer whatever was asked for. A filled one is opened on request,
    // and otherwise the drawer stays as the user left it.
    if (openDrawer || !sub)
        info.getDrawer()->setOpen(sub != nullptr);
    info.getWindow()->arrangeElements();
}

// The common end of both class switches. It plugs the class, and if that changed something it
// builds the material, refreshes the drawer and announces the slot. A null name asks for an empty
// slot.
void Material::handleRebuild(SubroutineSlotInfo& info, const char* displayName)
{
    if (info.slot > 15)
        return;
    // Taken before setSubroutine, which would hide the answer. It makes the drawer open when a
    // slot goes from empty to filled, but not when one class replaces another.
    const bool wasEmpty = !mSubroutines[info.slot];
    bool changed = false;
    setSubroutine(displayName, info.slot, &changed, false);
    if (changed) {
        build();
        rebuildUI(info, wasEmpty);
        // The event carries a mask of slots, so a change in slot 5 is sent as 1 << 5 = 32.
        MaterialEvents::change(this, 1u << info.slot, true);
    }
    // Done even when nothing changed, as is the preview callback, which may be unset.
    animator.verifyActiveSubRoutines();
    if (previewsCallback)
        previewsCallback();
}

void Material::onSwitchTextureMode(Control* control, void* user)
{
    auto* info = static_cast<SubroutineSlotInfo*>(user);
    auto* list = static_cast<ListBox*>(control);
    narrow(*list);
    // The mode switch is posted before the class is replaced, and also when handleRebuild then
    // finds no change. With no handler installed the event is not even created.
    if (MaterialEvents::post) {
        SmartReference<EventMaterialChange> event(new EventMaterialChange());
        event->textureModeSwitched = true;
        event->material = info->material;
        MaterialEvents::post(event);
    }
    info->material->handleRebuild(*info, list->getSelectedItemName().c_str());
}

// The user's choice in a base layer list. The drawer and caption are set first, handleRebuild then
// swaps the class and refills the window, and the element count is looked at on both sides of
// that.
void Material::onSwitchSubroutine(Control* control, void* user)
{
    auto* info = static_cast<SubroutineSlotInfo*>(user);
    auto* list = static_cast<ListBox*>(control);
    const std::string chosen = list->getSelectedItemName();
    // The list also has a blank entry. Choosing it is shown like "None", with a dash and a
    // disabled drawer.
    if (chosen != "None" && !chosen.empty()) {
        narrow(*list);
        info->getDrawer()->setEnabled(true);
        // Still the count from before the rebuild: a window that was empty gets its drawer opened,
        // while one with controls keeps the state it had.
        if (info->getWindow()->getElementCount() == 0)
            info->getDrawer()->setOpen(true);
    } else {
        showEmpty(*list);
        info->getDrawer()->setEnabled(false);
    }
    info->material->handleRebuild(*info, chosen == "None" ? nullptr : chosen.c_str());
    // Now the count after the rebuild. A class without controls, or no class, leaves nothing to
    // show, so the drawer opened above is closed again.
    if (info->getWindow()->getElementCount() == 0)
        info->getDrawer()->setOpen(false);
}

void Material::onSwitchLayerBlendMode(Control* control, void* user)
{
    auto* info = static_cast<SubroutineSlotInfo*>(user);
    auto* list = static_cast<ListBox*>(control);
    narrow(*list);
    uint64_t id = 0;
    Material* m = info->material;
    // The item's id is the blend mode itself, put there by placeLayerGUI. A selection without an
    // id, or a slot with no subroutine, changes no mode.
    if (list->getSelectedItemID(id) && info->slot < 16 && m->mSubroutines[info->slot])
        m->mSubroutines[info->slot]->setBlendMode(MaterialLayerBlendingMode(id), info->layer);
    // Sent even if no mode was set. The second argument is a slot mask, as in handleRebuild: 1
    // names slot 0 when the material deforms, and 0 names no slot.
    MaterialEvents::change(m, m->hasDeformation() ? 1 : 0, false, true);
}

void Material::followReplacedSlot(uint32_t slot, bool changed)
{
    SubroutineSlotInfo& info = mSlotInfo[slot];
    if (slot > 15 || !info.drawer || !info.list)
        return;
    if (changed)
        rebuildUI(info, false);
    ListBox* list = info.getList();
    const char* name = MaterialSubroutine::ClassDisplayNames[slot][0];
    for (unsigned i = 0; i < list->getItemCount(); ++i) {
        if (list->getMenu()->getItem(int(i))->caption == name) {
            // As a user choice would: the handler plugs the class and posts its event.
            list->selectItem(int(i), false);
            onSwitchSubroutine(list, &info);
            narrow(*list);
            return;
        }
    }
}

// The actions and tests run later, when the user opens the menu and picks an item. They capture
// the material by raw pointer, so the menu must not outlive it, and layer and slot by value.
SmartReference<ContextMenu> Material::buildSlotMenu(uint32_t slot, uint32_t layer)
{
    SmartReference<ContextMenu> menu(new ContextMenu());
    if (slot == SlotTexture) {
        ControlCallback paste;
        paste = [this, layer] {
            if (pasteSubroutine)
                pasteSubroutine(this, layer, SlotTexture);
        };
        const unsigned item = menu->addItem("Paste Texture Settings", paste);
        // Asked when the menu needs to know, not when it is built, so the item follows the
        // clipboard. An unset hook leaves it disabled.
        menu->setEnabledFunc(int(item), [](int) { return clipboardPayload && clipboardPayload("Material", nullptr); });
        return menu;
    }
    // An out-of-range slot gets an empty menu, not null. This comes before the name tables are
    // indexed.
    if (slot > 15)
        return menu;
    const std::string name = MaterialSubroutine::SlotDisplayNames[slot];
    ControlCallback copy, pasteAction;
    copy = [this, layer, slot] {
        if (copySubroutine)
            copySubroutine(this, layer, slot);
    };
    pasteAction = [this, layer, slot] {
        if (pasteSubroutine)
            pasteSubroutine(this, layer, slot);
    };
    menu->addItem("Copy " + name + " Data", copy);
    const unsigned paste = menu->addItem("Paste " + name + " Data", pasteAction);
    // The data must also name this slot. The text is searched for the slot's internal name, so
    // what was copied from another slot leaves the item disabled unless the name occurs in it.
    menu->setEnabledFunc(int(paste), [slot](int) {
        std::string text;
        return clipboardPayload && clipboardPayload("Material-Subroutine", &text) && !text.empty() &&
               text.find(MaterialSubroutine::SlotNames[slot]) != std::string::npos;
    });
    return menu;
}

// Builds the panel for one layer and refills the slot records that the callbacks work from. There
// is one record for each slot, so after a second call the records describe the layer placed last.
// A layer past the end places nothing.
void Material::placeLayerGUI(AutoWindow* panel, uint32_t layer)
{
    if (!panel || layer >= getLayerCount())
        return;
    auto fillRecord = [&](uint32_t slot, const SmartReference<AutoWindow>& window,
                          const SmartReference<Drawer>& drawer, const SmartReference<ListBox>& list) {
        // The record lives in the material, so the returned pointer can be given to the list
        // callbacks and stays usable after this function ends. The references in it keep the
        // controls alive.
        SubroutineSlotInfo& info = mSlotInfo[slot];
        info.material = this;
        info.slot = slot;
        info.layer = layer;
        info.window = SmartReference<Control>(window.get());
        info.drawer = SmartReference<Control>(drawer.get());
        info.list = SmartReference<Control>(list.get());
        return &info;
    };

    // This drawer appears only if the texture slot is filled. The slots in the loop below get one
    // even when empty, so that the user can choose a class there.
    if (MaterialSubroutine* tex = mSubroutines[SlotTexture].get()) {
        SmartReference<SlotDrawer> drawer(new SlotDrawer("Texture"));
        SmartReference<AutoWindow> window(new AutoWindow());
        drawer->setContainedWindow(window, false);
        drawer->setOpen(sSubroutineDrawerOpen[SlotTexture]);
        drawer->callback = ControlCallback(&onOpenCloseDrawer, &sSubroutineDrawerOpen[SlotTexture]);
        SmartReference<ListBox> list = makeList(*drawer);
        SubroutineSlotInfo* info = fillRecord(SlotTexture, window, drawer, list);
        list->setTooltip("material_texture_mode", false);
        if (layer == 0) {
            const std::string current = tex->getClassDisplayName();
            for (const char* name : MaterialSubroutine::ClassDisplayNames[SlotTexture])
                if (name && !startsWithUnderscore(name)) {
                    list->addItem(name);
                    // The item was just added, so it is the last one: with three items its index
                    // is 2.
                    if (current == name)
                        list->selectItem(int(list->getItemCount()) - 1, false);
                }
            // Set after the initial selection, so that filling the list cannot reach the handler
            // and swap the class while the panel is being built.
            list->selectCallback = ControlCallback(&onSwitchTextureMode, info);
        } else {
            // The texture mode belongs to the base layer. Other layers show a disabled dash.
            list->addItem("-");
            list->selectItem(0, false);
            list->setEnabled(false);
        }
        narrow(*list);
        drawer->setSecondaryControl(list);
        tex->placeGUI(window.get(), layer);
        window->arrangeElements();
        panel->addReturn(1);
        panel->addElement(drawer);
        panel->addReturn(2);
        drawer->menuBuilder = [this, layer] { return buildSlotMenu(SlotTexture, layer); };
    }

    for (uint32_t slot = 0; slot < 14; ++slot) {
        const std::string title = std::string(MaterialSubroutine::SlotDisplayNames[slot]) + ":";
        SmartReference<SlotDrawer> drawer(new SlotDrawer(title.c_str()));
        SmartReference<AutoWindow> window(new AutoWindow());
        drawer->setContainedWindow(window, false);
        drawer->callback = ControlCallback(&onOpenCloseDrawer, &sSubroutineDrawerOpen[slot]);
        SmartReference<ListBox> list = makeList(*drawer);
        SubroutineSlotInfo* info = fillRecord(slot, window, drawer, list);
        MaterialSubroutine* sub = mSubroutines[slot].get();
        if (layer == 0) {
            list->setTooltip("material_subroutine_base", false);
            list->addItem("None");
            list->addItem("");
            const std::string current = sub ? sub->getClassDisplayName() : std::string();
            // Index 0 is "None". It stays selected when the slot is empty or its class is not in
            // the list.
            int selected = 0;
            for (const char* name : MaterialSubroutine::ClassDisplayNames[slot]) {
                if (!name || startsWithUnderscore(name))
                    continue;
                // "None" and the blank entry take indices 0 and 1, so the first class shown gets
                // 2. The position in the name table would be off by these two and by the names
                // skipped.
                const int index = int(list->getItemCount());
                list->addItem(name);
                // A copy of its own, because the lambda runs after the loop has moved on.
                const std::string display = name;
                // With a single layer each class can be chosen. As soon as there are more, a class
                // without support for layers is disabled, and the test is repeated when asked, so
                // it follows layers added later.
                list->setEnabledFunc(index, [this, slot, display](int) {
                    return getLayerCount() == 1 ||
                           MaterialSubroutine::checkMultiLayerSupportByDisplayName(slot, display.c_str());
                });
                if (current == name)
                    selected = index;
            }
            list->selectItem(selected, false);
            if (!sub)
                showEmpty(*list);
            else
                narrow(*list);
            list->selectCallback = ControlCallback(&onSwitchSubroutine, info);
        } else {
            list->setTooltip("material_subroutine_blend", false);
            if (sub) {
                // Modes the subroutine does not allow are left out, so row and mode can differ: if
                // mode 1 is missing, mode 2 sits in row 1. That is why the mode travels as the
                // item's id and the selection goes by id.
                for (uint32_t mode = 0; mode < kBlendModeCount; ++mode)
                    if (sub->isLayerValidBlendMode(mode))
                        list->addItem(kBlendNames[mode], uint64_t(mode));
                list->selectItemByID(sub->getBlendMode(layer), false);
                narrow(*list);
            } else {
                // A slot without a subroutine has nothing to blend on this layer, so the list is a
                // disabled dash.
                list->addItem("-");
                list->selectItem(0, false);
                list->setEnabled(false);
                narrow(*list);
            }
            list->selectCallback = ControlCallback(&onSwitchLayerBlendMode, info);
        }
        drawer->setSecondaryControl(list);
        if (sub) {
            sub->placeGUI(window.get(), layer);
            // The remembered state applies to filled slots. An empty one starts closed and
            // disabled until onSwitchSubroutine enables it.
            drawer->setOpen(sSubroutineDrawerOpen[slot]);
        } else {
            drawer->setOpen(false);
            drawer->setEnabled(false);
        }
        window->arrangeElements();
        // Must follow placeGUI, which adds the controls being counted. A drawer with nothing
        // inside is locked.
        drawer->setLocked(window->getElementCount() == 0);
        panel->addElement(drawer);
        panel->addReturn(1);
        // Slot is captured by value, since the loop variable is gone by the time the user
        // right-clicks.
        drawer->menuBuilder = [this, slot, layer] { return buildSlotMenu(slot, layer); };
        panel->addReturn(1);
    }
}

}  // namespace qorv
