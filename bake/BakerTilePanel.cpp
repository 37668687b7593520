// The bake project's "Tiles" drawer: the tile mode, the tile names' placement, and one
// row of size controls per output (the master set, each texture set or each UDIM tile,
// with the global size they follow while locked), then the texture-project link.

#include "bake/BakerSceneObjects.h"

#include "bake/BakerPaintWindow.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The size fields of one output, found again on every use: the lists of texture sets
// and tiles are rebuilt while their rows still show.
struct BakerTileSize {
    uint32_t* width = nullptr;
    uint32_t* height = nullptr;
    int32_t* memory = nullptr;
    bool* locked = nullptr;
    bool* enabled = nullptr;
};
using BakerTileSizeOf = Function<BakerTileSize()>;

// Width, "x", height and the size spinner of one output; the spinner doubles or halves
// both sides. The controls, for enabling them with the output's lock.
std::vector<Control*> bakerTileSizeRow(AutoWindow* window, BakerTileSizeOf size, Function<void()> stepped = {}) {
    auto* w = window->emplaceElement<TextBox>();
    w->trackLambda<int>([size] { return size().width ? (int)*size().width : 0; }, [size](int v) {
        if (uint32_t* width = size().width)
            *width = (uint32_t)std::clamp(v, 8, 16384);
    });
    w->setTooltip("baker_output_width", false);
    window->emplaceElement<Text>("x");
    auto* h = window->emplaceElement<TextBox>();
    h->trackLambda<int>([size] { return size().height ? (int)*size().height : 0; }, [size](int v) {
        if (uint32_t* height = size().height)
            *height = (uint32_t)std::clamp(v, 8, 16384);
    });
    h->setTooltip("baker_output_height", false);
    auto* spinner = window->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    spinner->setDrag(0.04f, true);
    spinner->trackLambda<float>([size] { return size().memory ? (float)*size().memory : 0.0f; },
                                [size, stepped](float v) {
                                    const BakerTileSize s = size();
                                    if (!s.width || !s.height || !s.memory)
                                        return;
                                    BakerSceneObject::adjustResolution((int32_t)std::lround(v), *s.memory, *s.width,
                                                                       *s.height);
                                    if (stepped)
                                        stepped();
                                });
    return {w, h, spinner};
}

// The row of a texture set or UDIM tile: its bake tick, name, lock and size. While
// locked its size is the global one and its own size controls are off.
GUITexture* bakerLockIcon(bool locked) {
    // The drawing layer keeps the images it loaded for the program's life.
    return GUIDraw::createIcon(locked ? "bakerglobalresolutionlocked.tga" : "bakerglobalresolutionunlocked.tga").get();
}

void bakerTileLockRow(AutoWindow* window, const std::string& name, BakerTileSizeOf size,
                      const BakerSceneObject::BakerGlobalResolution& global) {
    const BakerTileSize now = size();
    if (!now.locked || !now.enabled)
        return;
    if (*now.locked)
        *now.width = global.width, *now.height = global.height;
    auto* enabled = window->emplaceElement<CheckBox>("");
    enabled->trackLambda<bool>([size] { return size().enabled && *size().enabled; }, [size](bool v) {
        if (bool* on = size().enabled)
            *on = v;
    });
    enabled->setTooltip("baker_tilevisibility", false);
    window->emplaceElement<Text>(name.c_str());
    window->addStretchSpace();
    auto* lock = window->emplaceElement<Button>();
    lock->setIcon(bakerLockIcon(*now.locked));
    const std::vector<Control*> sizes = bakerTileSizeRow(window, size);
    for (Control* control : sizes)
        control->setEnabled(!*now.locked);
    lock->callback = [lock, sizes, size, &global] {
        const BakerTileSize s = size();
        if (!s.locked)
            return;
        *s.locked = !*s.locked;
        lock->setIcon(bakerLockIcon(*s.locked));
        for (Control* control : sizes)
            control->setEnabled(!*s.locked);
        if (*s.locked)
            *s.width = global.width, *s.height = global.height;
    };
    window->addReturn();
}

}  // namespace

void BakerSceneObject::placeBakerTileGUI(AutoWindow* window) {
    if (!window)
        return;
    mTileDrawer = SmartReference<AutoWindow>(window);
    mTilePanelStale = false;
    window->clearElements();
    auto* mode = window->emplaceElement<ListBox>("Tile Mode");
    for (const char* item : {"Single Texture Set", "Multiple Texture Sets ", "UDIM"})
        mode->addItem(item);
    mode->trackLambda<int>([this] { return (int)tileMode; }, [this](int v) {
        // The list writes its value back as it is made: only a change is one.
        if (v < 0 || v > 2 || (uint32_t)v == tileMode)
            return;
        tileMode = (uint32_t)v;
        updateTiles();
        onTextureSetChange();
    });
    mode->setTooltip("baker_tilemode", false);
    window->addReturn();
    if (tileMode == 1 || tileMode == 2) {
        auto* append = window->emplaceElement<ListBox>("Append Tile");
        for (const char* item : {"Before Map", "After Map"})
            append->addItem(item);
        append->trackLambda<int>([this] { return (int)tileAppend; }, [this](int v) {
            if (v == 0 || v == 1)
                tileAppend = (uint32_t)v;
        });
        append->setTooltip("baker_tileappend", false);
        auto* separator = window->emplaceElement<ListBox>("Separator");
        for (const char* item : {"_", "."})
            separator->addItem(item);
        separator->trackLambda<int>([this] { return (int)tileSeparator; }, [this](int v) {
            if (v == 0 || v == 1)
                tileSeparator = (uint32_t)v;
        });
        separator->setTooltip("baker_tileseparator", false);
        window->addReturn();
    }
    window->emplaceElement<Text>("Tile Name");
    window->addStretchSpace();
    window->emplaceElement<Text>("Resolution");
    window->addReturn();

    if (tileMode == 0) {
        window->emplaceElement<Text>("Master");
        window->addStretchSpace();
        TextureSet& master = masterTextureSet;
        bakerTileSizeRow(window, [&master] {
            return BakerTileSize{&master.width, &master.height, &master.spinnerMemory, &master.locked, &master.enabled};
        });
        window->addReturn();
    } else {
        BakerGlobalResolution& global = globalResolutions[tileMode];
        window->emplaceElement<Text>("Global");
        window->addStretchSpace();
        // The global spinner carries every locked output of the mode along.
        const uint32_t mode = tileMode;
        bakerTileSizeRow(
            window, [&global] { return BakerTileSize{&global.width, &global.height, &global.spinnerMemory}; },
            [this, &global, mode] {
                if (mode == 1)
                    for (TextureSet& set : textureSets)
                        if (set.locked)
                            set.width = global.width, set.height = global.height;
                if (mode == 2)
                    for (UDIMBakeTile& tile : udimTiles)
                        if (tile.locked)
                            tile.width = global.width, tile.height = global.height;
            });
        window->addReturn();
        const size_t count = tileMode == 1 ? textureSets.size() : udimTiles.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string name = tileMode == 1 ? textureSets[i].name : udimTiles[i].name;
            bakerTileLockRow(window, name, [this, mode, i] {
                if (mode == 1 && i < textureSets.size()) {
                    TextureSet& set = textureSets[i];
                    return BakerTileSize{&set.width, &set.height, &set.spinnerMemory, &set.locked, &set.enabled};
                }
                if (mode == 2 && i < udimTiles.size()) {
                    UDIMBakeTile& tile = udimTiles[i];
                    return BakerTileSize{&tile.width, &tile.height, &tile.spinnerMemory, &tile.locked, &tile.enabled};
                }
                return BakerTileSize{};
            }, global);
        }
    }
    placeProjectPickerGUI(window);
    // A rebuild asked for while one of the drawer's own controls runs waits for the next
    // frame: the drawer's own step comes before its controls'.
    const uint64_t self = id;
    Scene* owner = scene;
    window->animateCallback = [owner, self](Control* control) {
        SceneObject* object = owner ? owner->findObjectByID(self) : nullptr;
        auto* project = object && object->getType() == kType ? static_cast<BakerSceneObject*>(object) : nullptr;
        if (project && project->mTilePanelStale && project->mTileDrawer.get() == control)
            project->placeBakerTileGUI(static_cast<AutoWindow*>(control));
    };
    window->arrangeElements();
}

void BakerSceneObject::requestTilePanel() {
    if (mTileDrawer)
        mTilePanelStale = true;
}

void BakerSceneObject::onTextureSetChange() {
    requestTilePanel();
    // The viewports' preview and the painter's targets belong to the old outputs.
    viewportPreviewKey.clear();
    for (Button* button : mPreviewButtons)
        button->setLit(false);
    if (Editor::Main)
        if (auto* painter = Editor::Main->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId))
            painter->releaseTargetsAndClose();
}

}  // namespace qorv
