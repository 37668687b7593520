/*
 * Edits background image settings in a panel and carries them through scene files. The panel's
 * controls write straight into the Backdrop record of the selected objects, while write and read
 * move that record through one labelled block. The panel and read both check a mode's range before
 * storing it. The image box and read load with the same description, so a picked image and a
 * reloaded one are treated alike.
 */
#include "scene/BackdropSceneObject.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "scene/Scene.h"

#include <algorithm>

namespace qorv {

namespace {

// The space before the opacity slider, so it lines up under the list above it.
constexpr float kOpacityIndent = 38.0f;

}  // namespace

// Defaulted here because the header only forward-declares TextureResource, while copying or
// releasing the image reference may need the full type.
Backdrop::Backdrop() = default;
Backdrop::~Backdrop() = default;
Backdrop::Backdrop(const Backdrop& other) = default;
Backdrop& Backdrop::operator=(const Backdrop& other) = default;

// The position in this array is the mode's stored value, so row 2 of the panel's list is Fit; a
// new mode needs its name at the matching place.
const char* const BackdropSceneObject::kModeNames[Backdrop::ModeCount] = {"Stretch", "Fill", "Fit", "Center"};
bool BackdropSceneObject::sBackdropOpen = true;
BackdropSceneObject::ImageBoxPlacer BackdropSceneObject::placeImageBox = nullptr;

// Backdrop images are colour pictures: sRGB, the file decides size and format.
rux::TextureDesc BackdropSceneObject::imageDesc()
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = true;
    return desc;
}

BackdropSceneObject::BackdropSceneObject(Scene* scene) : SceneObject(scene) {}

BackdropSceneObject::~BackdropSceneObject()
{
    // Cameras refill the list when they render; until then it must not point here.
    if (scene) {
        // Matching is by address, so a record that is not listed leaves the list as it is.
        auto& list = scene->backdrops;
        list.erase(std::remove(list.begin(), list.end(), &backdrop), list.end());
    }
    backdrop.image = nullptr;
}

// A null info changes nothing. The mode is copied without a range check, so the caller must pass
// one below ModeCount.
void BackdropSceneObject::setBackdropInfo(const Backdrop* info)
{
    if (!info)
        return;
    backdrop.mode = info->mode;
    backdrop.image = info->image;
    backdrop.alpha = info->alpha;
    backdrop.alphaEnabled = info->alphaEnabled;
}

void BackdropSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void BackdropSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    // The qualified call matters: a virtual placeGUI here would come back to this method and
    // recurse without end.
    SceneObject::placeGUI(window);
    AutoWindow* drawer = placeGUIDrawer(window, "Backdrop", &sBackdropOpen, false, nullptr);
    if (!drawer)
        return;
    if (placeImageBox) {
        // The box gets pointers to the references themselves, so it can replace an image in place.
        // Null entries and objects of other types are passed over before the cast.
        std::vector<SmartReference<TextureResource>*> images;
        for (SceneObject* object : selection)
            if (object && object->getType() == kType)
                images.push_back(&static_cast<BackdropSceneObject*>(object)->backdrop.image);
        placeImageBox(drawer, images, imageDesc());
    }

    auto* useAlpha = drawer->emplaceElement<CheckBox>("Use Alpha");
    useAlpha->trackMulti<BackdropSceneObject, bool>(
        selection, [](BackdropSceneObject* o) { return o->backdrop.alphaEnabled; },
        [](BackdropSceneObject* o, bool v) { o->backdrop.alphaEnabled = v; });
    useAlpha->setTooltip("scene_backdrop_useAlpha", false);
    drawer->addReturn();

    auto* mode = drawer->emplaceElement<ListBox>("Mode");
    for (const char* name : kModeNames)
        mode->addItem(name);
    // The range check comes before the cast to unsigned, where a row of -1 would turn into
    // 4294967295 and be stored as a mode.
    mode->trackMulti<BackdropSceneObject, int>(
        selection, [](BackdropSceneObject* o) { return (int)o->backdrop.mode; },
        [](BackdropSceneObject* o, int v) {
            if (v >= 0 && v < (int)Backdrop::ModeCount)
                o->backdrop.mode = (uint32_t)v;
        });
    mode->setTooltip("scene_backdrop_mode", false);

    drawer->addSpace(kOpacityIndent);
    auto* opacity = drawer->emplaceElement<Slider>("Opacity");
    opacity->setRange(0.0f, 1.0f);
    auto* opacityText = drawer->emplaceElement<TextBox>();
    // Slider and text box edit the same alpha; the casts give the braced list one element type, so
    // a single loop can bind both.
    for (ValueTracker* control : {(ValueTracker*)opacity, (ValueTracker*)opacityText}) {
        control->trackMulti<BackdropSceneObject, float>(
            selection, [](BackdropSceneObject* o) { return o->backdrop.alpha; },
            [](BackdropSceneObject* o, float v) { o->backdrop.alpha = v; });
        control->setTooltip("scene_backdrop_opacity", false);
    }
    drawer->addReturn();
}

void BackdropSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    WriteBlock block("BDropSO", serializer);
    block.write("mode", backdrop.mode);
    block.write("alpha", backdrop.alpha);
    block.write("alphaEn", backdrop.alphaEnabled);
    if (backdrop.image)
        block.write("image", backdrop.image->toStringDesc(true));
    block.commit();
}

void BackdropSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    ReadBlock block("BDropSO", serializer);
    // Read into a local so that a bad value does not reach the record: with mode 2 held and 9 in
    // the file, 2 stays.
    uint32_t mode = backdrop.mode;
    // A mode from a file picks a list row: one out of range keeps the current mode.
    if (block.read("mode", &mode)) {
        if (mode < Backdrop::ModeCount)
            backdrop.mode = mode;
        else
            Log::warning("BackdropSceneObject::read - unknown mode %u ignored", mode);
    }
    block.read("alpha", &backdrop.alpha);
    block.read("alphaEn", &backdrop.alphaEnabled);
    std::string image;
    // A field that is present replaces the held image even when loading gives null; a missing
    // field leaves the image alone.
    if (block.read("image", &image))
        backdrop.image = TextureResource::createFromDesc(image.c_str(), imageDesc(), 0, nullptr, true);
}

}  // namespace qorv
