// The layer window in a desktop window, for the end-to-end test: a texture project with
// the fill layers "Red" (bottom, red albedo) and "Green" (green albedo), the albedo
// channel active, a layer window
// on the left of an 840 x 760 frame and the "Layer Settings" window, at its narrowest
// (its preview is drawn on the CPU rasteriser), on the right,
// showing the selected fill layer's material surface editor as the program does.
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and whenever
//                                                   a rectangle changed: "window",
//                                                   "row:NAME" (the row), "eye:NAME",
//                                                   "name:NAME" (its name text),
//                                                   "content:NAME" (its content icon),
//                                                   the add bar's buttons by tooltip
//                                                   id, "settings" (the settings
//                                                   window), "invert:Albedo" (the
//                                                   editor's invert button of that
//                                                   row) and "preview" (the editor's
//                                                   surface preview above it) (top-left
//                                                   pixels of the root window)
//   {"ctl":"layers","value":[NAMES]}                the root's layers, bottom first
//   {"ctl":"visible","value":[NAMES]}               those of them shown
//   {"ctl":"rows","value":[NAMES]}                  the window's rows, bottom first
//   {"ctl":"pressed","value":ID}                    the reported button held down, or ""
//   {"ctl":"hover","value":ID}                      the reported button under the pointer
//   {"ctl":"target","value":NAME}                   the row a drag is over ("row:NAME"),
//                                                   "" without a drag over a row
//   {"ctl":"selected","value":[NAMES]}              the selected layers, "NAME (mask)"
//                                                   for one that edits its mask
//   {"ctl":"settings","value":NAME}                 the layer the settings window shows,
//                                                   "NAME (mask)" when it shows the mask
//   {"ctl":"editor","value":[NAMES]}                the channel rows of its surface
//                                                   editor
//   {"ctl":"invert","value":[NAMES]}                the layers whose fill inverts albedo
//   {"ctl":"albedo","value":["NAME RRGGBB",...]}    each fill layer's albedo colour
//   {"ctl":"excluded","value":["NAME TILE",...]}    each layer's tiles switched off
//   {"ctl":"tags","value":["NAME TAG",...]}         each layer's colour tag (0 none)
//   {"ctl":"modifiers","value":[NAMES]}             the modifier keys held: "Alt",
//                                                   "Ctrl", "Shift"
//   {"ctl":"frames","value":N}                      frames drawn so far, told after the
//                                                   others (a screenshot waits for two
//                                                   more than when its reports came)
// With "--udim" the project has the UDIM tiles 1001 and 1002 (64 x 64 each), and the
// rectangles hold "tile:1001" and "tile:1002", the buttons of the settings window's tile
// selector.
// While a row's menu is open, "copy" and "paste" among the rectangles are its items that
// copy the selected layers and paste layers (two of these programs under one X server
// hand layers over through the X clipboard); while the surface preview's menu is open,
// "copySurface" and "pasteSurface" are its "Copy Surface Data" and "Paste Surface Data".
//   layers_e2e [--udim]
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "gui/Buttons.h"
#include "gui/DoubleClickText.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "gui/Menu.h"
#include "gui/PreviewButton.h"
#include "gui/Tooltip.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "gui/AutoImageBox.h"
#include "material/editor/SurfaceEditorPreviews.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/LayerEffectWindow.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "texproject/ui/TileSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 840, kFrameHeight = 760;
constexpr int32_t kAlbedo = 2;
constexpr float kSettingsWidth = 330.0f;
constexpr uint32_t kTileSide = 64;

bool sUdim = false;

UIFrame* sFrame = nullptr;
LayerProject* sProject = nullptr;  // lives until the process ends
LayerWindow* sWindow = nullptr;
LayerEffectWindow* sSettings = nullptr;
bool sDrawn = false;
uint64_t sFramesDrawn = 0;
std::map<std::string, std::string> sLastValues;

std::string layersNameList(const std::vector<std::string>& names)
{
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + e2e::quoted(names[i]);
    return out + "]";
}

// The surface editor the settings window holds, if any.
MaterialSurfaceEditor* layersEditor(Control* root)
{
    if (!root)
        return nullptr;
    if (auto* editor = dynamic_cast<MaterialSurfaceEditor*>(root))
        return editor;
    if (auto* panel = dynamic_cast<AutoWindow*>(root))
        for (size_t i = 0; i < panel->getElementCount(); ++i)
            if (MaterialSurfaceEditor* found = layersEditor(panel->getElement(i).get()))
                return found;
    for (const SmartReference<Control>& child : root->getChildren())
        if (MaterialSurfaceEditor* found = layersEditor(child.get()))
            return found;
    return nullptr;
}

// The tile selector the settings window holds, if any.
const TileSelector* layersTileSelector(const Control* root)
{
    if (!root || root->getHidden())
        return nullptr;
    if (const auto* tiles = dynamic_cast<const TileSelector*>(root))
        return tiles;
    if (const auto* panel = dynamic_cast<const AutoWindow*>(root))
        for (size_t i = 0; i < panel->getElementCount(); ++i)
            if (const TileSelector* found = layersTileSelector(panel->getElement(i).get()))
                return found;
    for (const SmartReference<Control>& child : root->getChildren())
        if (const TileSelector* found = layersTileSelector(child.get()))
            return found;
    return nullptr;
}

// ",\"tile:1001\":[x,y,w,h],..." for the tile selector's buttons, in the desktop's pixels.
std::string layersTileRects(const TileSelector* tiles)
{
    const UIFrame* frame = tiles ? tiles->getFrame() : nullptr;
    if (!frame)
        return std::string();
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(e2e::rootRect(*tiles, nullptr).c_str(), "[%d,%d,%d,%d]", &x, &y, &w, &h) != 4)
        return std::string();
    const float ppp = frame->getPointToPixelMultiplier();
    const float height = tiles->getBounds().getHeight();
    std::string out;
    int32_t index = 0;
    for (const UDIMTile& tile : tiles->tiles) {
        const GUIRect r = tiles->buttonRect(index++);
        if (r.getWidth() <= 0.0f)
            continue;
        char rect[96];
        std::snprintf(rect, sizeof(rect), ",\"tile:%u\":[%d,%d,%d,%d]", tile.toUDIMIndex(),
                      x + int(std::lround(r.getX0() * ppp)), y + int(std::lround((height - r.getY1()) * ppp)),
                      int(std::lround(r.getWidth() * ppp)), int(std::lround(r.getHeight() * ppp)));
        out += rect;
    }
    return out;
}

// The control below root whose tooltip is the entry key names.
Control* layersByTooltip(Control* root, const char* key)
{
    const SmartReference<TooltipString> entry = Tooltip::getEntry(key);
    if (!root || !entry)
        return nullptr;
    if (root->getTooltip().get() == entry.get())
        return root;
    if (auto* panel = dynamic_cast<AutoWindow*>(root))
        for (size_t i = 0; i < panel->getElementCount(); ++i)
            if (Control* found = layersByTooltip(panel->getElement(i).get(), key))
                return found;
    for (const SmartReference<Control>& child : root->getChildren())
        if (Control* found = layersByTooltip(child.get(), key))
            return found;
    return nullptr;
}

// ",\"copy\":[x,y,w,h],\"paste\":[...]" for the open menus' copy and paste items.
std::string layersMenuRects()
{
    std::string out;
    for (const Menu* menu : e2e::openMenus())
        for (const e2e::MenuItemRect& item : e2e::menuItemRects(*menu)) {
            const std::string& caption = item.caption;
            const char* name = caption == "Copy Layer" || caption == "Copy Layers" || caption == "Copy Group" ? "copy"
                               : caption == "Paste Layer" || caption == "Paste Layers" || caption == "Paste Group"
                                   ? "paste"
                               : caption == "Copy Surface Data"  ? "copySurface"
                               : caption == "Paste Surface Data" ? "pasteSurface"
                                                                 : nullptr;
            if (name)
                out += std::string(",\"") + name + "\":" + item.rect;
        }
    return out;
}

std::string layersLabel(const Layer& layer, bool mask) { return mask ? layer.name + " (mask)" : layer.name; }

void layersReport()
{
    if (!sWindow || !sDrawn)
        return;
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2e::rootRect(*sWindow, sFrame);
    std::vector<std::string> rows;
    for (const SmartReference<LayerRowItem>& row : sWindow->getRows()) {
        const std::string& name = row->getLayer()->name;
        rows.push_back(name);
        controls += "," + e2e::quoted("row:" + name) + ":" + e2e::rootRect(*row, sFrame);
        controls += "," + e2e::quoted("eye:" + name) + ":" + e2e::rootRect(*row->getVisBox(), sFrame);
        controls += "," + e2e::quoted("name:" + name) + ":" + e2e::rootRect(*row->getNameText(), sFrame);
        if (const PreviewButton* content = row->getContentButton())
            controls += "," + e2e::quoted("content:" + name) + ":" + e2e::rootRect(*content, sFrame);
    }
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_add_paint_layer", "layers_window_trash",
                           "layers_window_add_group"})
        if (const Control* control = sWindow->findControl(id))
            controls += "," + e2e::quoted(id) + ":" + e2e::rootRect(*control, sFrame);
    MaterialSurfaceEditor* editor = sSettings ? layersEditor(sSettings) : nullptr;
    std::vector<std::string> editorRows;
    if (sSettings)
        controls += ",\"settings\":" + e2e::rootRect(*sSettings, sFrame);
    if (editor) {
        for (const ChannelEditor* row : editor->getChannelEditors())
            if (row)
                editorRows.push_back(row->getDesc().name);
        if (const AutoImageBox* preview = editor->getPreviewBox(); preview && preview->getParent())
            controls += ",\"preview\":" + e2e::rootRect(*preview, sFrame);
        if (ChannelEditor* albedo = editor->getChannelEditors()[kAlbedo])
            if (const Control* invert = layersByTooltip(albedo, "materialsurfaceeditor_invert_color"))
                controls += ",\"invert:Albedo\":" + e2e::rootRect(*invert, sFrame);
    }
    controls += layersMenuRects();
    controls += layersTileRects(layersTileSelector(sSettings));
    controls += "}}";
    e2e::emitChanged(controls);
    std::vector<std::string> selected;
    for (const SmartReference<Layer>& layer : sProject->getSelectedLayers())
        selected.push_back(layersLabel(*layer, layer->maskMode));
    std::string settings;
    if (sSettings && sSettings->getEffect())
        for (const SmartReference<Layer>& layer : sProject->getRootLayer()->colorChildren)
            if (layer->effect.get() == sSettings->getEffect() || layer->maskEffect.get() == sSettings->getEffect())
                settings = layersLabel(*layer, layer->maskEffect.get() == sSettings->getEffect());
    std::string pressed, target, hover;
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_add_paint_layer", "layers_window_trash",
                           "layers_window_add_group"})
        if (const auto* button = dynamic_cast<const Button*>(sWindow->findControl(id))) {
            if (button->getPressed())
                pressed = id;
            if (button->getMouseOver())
                hover = id;
        }
    if (DragDrop::isDragging())
        for (const Control* c = DragDrop::getDragTarget(); c && target.empty(); c = c->getParent())
            if (const auto* row = dynamic_cast<const LayerRowItem*>(c))
                target = "row:" + row->getLayer()->name;
    std::vector<std::string> held;
    if (sFrame) {
        const Input& input = sFrame->getInput();
        for (const auto& [key, name] : {std::pair{Input::Alt, "Alt"}, std::pair{Input::Ctrl, "Ctrl"},
                                        std::pair{Input::Shift, "Shift"}})
            if (input.keys[key].down)
                held.push_back(name);
    }
    std::vector<std::string> layers, visible, inverted, albedo, excluded, tags;
    for (const SmartReference<Layer>& layer : sProject->getRootLayer()->colorChildren) {
        layers.push_back(layer->name);
        tags.push_back(layer->name + " " + std::to_string(int(layer->colorTag)));
        if (layer->visible)
            visible.push_back(layer->name);
        for (const UDIMTile& tile : layer->excludedTiles)
            excluded.push_back(layer->name + " " + std::to_string(tile.toUDIMIndex()));
        if (auto* fill = dynamic_cast<EffectFill*>(layer->effect.get())) {
            if (fill->getSurface().channel(kAlbedo).getInvert())
                inverted.push_back(layer->name);
            const vec4 c = fill->getSurface().getColor(kAlbedo);
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%02x%02x%02x", int(std::lround(std::clamp(c.x, 0.0f, 1.0f) * 255.0f)),
                          int(std::lround(std::clamp(c.y, 0.0f, 1.0f) * 255.0f)),
                          int(std::lround(std::clamp(c.z, 0.0f, 1.0f) * 255.0f)));
            albedo.push_back(layer->name + " " + hex);
        }
    }
    const std::pair<const char*, std::string> values[] = {
        {"layers", layersNameList(layers)}, {"visible", layersNameList(visible)}, {"rows", layersNameList(rows)},
        {"pressed", e2e::quoted(pressed)},  {"target", e2e::quoted(target)},
        {"hover", e2e::quoted(hover)},      {"selected", layersNameList(selected)},
        {"settings", e2e::quoted(settings)}, {"editor", layersNameList(editorRows)},
        {"invert", layersNameList(inverted)}, {"albedo", layersNameList(albedo)},
        {"excluded", layersNameList(excluded)}, {"tags", layersNameList(tags)},
        {"modifiers", layersNameList(held)}, {"frames", std::to_string(sFramesDrawn)}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

// The settings window at its least width on the right, the layer window beside it.
void layersPlaceWindows()
{
    if (!sWindow || !sSettings || !sFrame)
        return;
    const float w = float(sFrame->getViewWidth()), h = float(sFrame->getViewHeight());
    const float split = w - kSettingsWidth;
    const GUIRect left(0.0f, 0.0f, split, h), right(split, 0.0f, w, h);
    if (sWindow->getBounds().getWidth() != left.getWidth() || sWindow->getBounds().getHeight() != h)
        sWindow->setBounds(left);
    const GUIRect& now = sSettings->getBounds();
    if (now.getX0() != right.getX0() || now.getWidth() != right.getWidth() || now.getHeight() != h)
        sSettings->setBounds(right);
}

[[noreturn]] void layersRun()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        registerEffectServices();
        SurfaceEditorPreviews::install();
        // A fill layer's settings are its material surface with its preview across the
        // top, as the program places them.
        LayerEffectWindow::effectPanel = [](LayerEffect* effect, Layer*, AutoWindow* panel, AutoWindow* tools,
                                            ChannelBitmask channels) {
            auto* fill = dynamic_cast<EffectFill*>(effect);
            if (!fill)
                return;
            SmartReference<MaterialSurfaceEditor> editor(new MaterialSurfaceEditor(
                &fill->getSurface(), &fill->channelMask, channels, MaterialSurfaceEditor::Fill));
            editor->finalizeUI();
            panel->addElement(editor);
            panel->addReturn();
            if (tools && editor->getPreviewBox()) {
                tools->addElement(SmartReference<Control>(editor->getPreviewBox()));
                tools->addReturn();
            }
        };
        sProject = new LayerProject();
        sProject->channels = ChannelBitmask(1u << 2);
        sProject->getRootLayer()->channels = sProject->channels;
        sProject->activeChannel = 2;
        if (sUdim) {
            sProject->options.width = sProject->options.height = kTileSide;
            // Two tiles side by side, as a mesh whose UVs span u 0..2 gives them.
            sProject->options.tmode = LayerProject::kTileModeUDIM;
            for (int32_t u = 0; u < 2; ++u) {
                PaintingTileDesc desc;
                desc.width = desc.height = kTileSide;
                desc.tile = UDIMTile{u, 0};
                sProject->options.tiles.push_back(desc);
                sProject->paintingTiles.emplace_back(desc, true, sProject);
            }
        }
        const struct {
            const char* name;
            uint8_t tag;
            vec4 albedo;
        } fills[] = {{"Red", 1, vec4(1.0f, 0.0f, 0.0f, 1.0f)}, {"Green", 4, vec4(0.0f, 1.0f, 0.0f, 1.0f)}};
        for (const auto& fill : fills) {
            Layer* layer = sProject->addChild(sProject->getRootLayer(), kEffectTypeFill, false);
            if (layer) {
                layer->name = fill.name;
                layer->colorTag = fill.tag;
                if (auto* effect = dynamic_cast<EffectFill*>(layer->effect.get()))
                    effect->getSurface().setColor(kAlbedo, fill.albedo);
            }
        }
        // Red carries a fill mask and is left editing it, as adding a mask leaves a
        // layer; its row is closed, so the mask layer has no row of its own.
        if (Layer* red = sProject->getRootLayer()->colorChildren.empty()
                             ? nullptr
                             : sProject->getRootLayer()->colorChildren.front().get()) {
            sProject->addChild(red, kEffectTypeFill, true);
            red->maskMode = true;
            red->expand = false;
        }
        LayerProject::setSelectedProject(sProject);
        sWindow = new LayerWindow();
        sFrame->getRoot()->add(SmartReference<Control>(sWindow));
        sSettings = new LayerEffectWindow();
        sFrame->getRoot()->add(SmartReference<Control>(sSettings));
        layersPlaceWindows();
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        layersPlaceWindows();
        layersReport();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame) {
            sDrawn = true;
            ++sFramesDrawn;
        }
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "layers_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--udim") == 0) {
            qorv::sUdim = true;
        } else {
            std::fprintf(stderr, "usage: %s [--udim]\n", argv[0]);
            return 2;
        }
    }
    qorv::layersRun();
}
