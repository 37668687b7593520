/*
 * Shows a sky as a panorama and turns mouse input on it into directional child lights. A press is
 * converted from world space to the parent's space, then by toUV to panorama coordinates, which
 * either pick an existing icon or place a new light. draggedLight carries the chosen light from
 * mouseDown through mouseDrag to mouseUp, and each placement sets its rotation and takes its
 * colour from the first sky. transformFromUV and findLatLongCoords are inverses of each other, so
 * a light is drawn and picked where it was placed. With several skies, presses act only while
 * skyboxValuesAgree holds, and a veil is drawn in place of the icons.
 */
#include "scene/sky/SkyBoxLightEditor.h"

#include "core/FileType.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/History.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

constexpr float kSkyLightPi = 3.14159265358979f;
// The library's asset kind of skies.
// How near a click must come to an icon's centre, in icon sizes.
constexpr float kPickReach = 0.4f;
// The size an icon is measured as before its image has loaded.
constexpr float kDefaultIconSize = 16.0f;

// The sky's brightness and that of its child lights scale what the editor shows and
// what a new light takes from the sky.
float skyBrightness(const SkyBoxSceneObject& sky) { return sky.getBrightness(); }

float childLightBrightness(const SkyBoxSceneObject& sky) { return sky.computeLightBrightness(1.0f); }

// The sky's radiance in a direction of its own frame, from its reflection cube while the
// CPU image is kept, else its constant colour; false without a sky (the light keeps its
// colour).
bool sampleSky(const SkyBoxSceneObject& sky, const vec3& direction, float rgb[3])
{
    const SkyBoxResource* resource = sky.getSkyBox();
    if (!resource)
        return false;
    if (resource->reflectionImage) {
        float rgba[4] = {};
        SkyBoxResource::sampleCube(resource->reflectionImage.get(), rgba, direction.x, direction.y, direction.z);
        std::copy(rgba, rgba + 3, rgb);
        return true;
    }
    std::copy(resource->getColor(), resource->getColor() + 3, rgb);
    return true;
}

bool loadSkyFile(SkyBoxSceneObject& sky, const char* path, bool show) { return sky.loadSkyBox(path, show); }

// Accepts null. The type is tested before the cast, so callers may cast an object that passes to
// LightSceneObject.
bool isDirectionalLight(const SceneObject* object)
{
    return object && object->getType() == LightSceneObject::kType &&
           static_cast<const LightSceneObject*>(object)->getLight().type == Light::Directional;
}

}  // namespace

SkyBoxLightEditor::SkyBoxLightEditor() : lightIcon(GUIDraw::createIcon("lighticon.tga")) { setText("Light Editor"); }

SkyBoxLightEditor::~SkyBoxLightEditor() = default;

// A null sky leaves one null entry rather than an empty list, which is why other methods test both
// skies.empty() and skies.front(). The drag is dropped because draggedLight is a plain pointer to
// a child of the skies edited before.
void SkyBoxLightEditor::setObject(SkyBoxSceneObject* sky)
{
    skies.assign(1, sky);
    draggedLight = nullptr;
}

void SkyBoxLightEditor::setObjects(const std::vector<SkyBoxSceneObject*>& list)
{
    skies = list;
    draggedLight = nullptr;
}

void SkyBoxLightEditor::setBounds(const GUIRect& rect)
{
    // The height passed in is ignored. The lower edge stays and the upper edge moves: a width of
    // 401 gives 300.75, rounded down to 300.
    GUIRect r = rect;
    r.setPos(rect.getX0(), rect.getY0(), rect.getX1(), rect.getY0() + std::floor(0.75f * rect.getWidth()));
    Control::setBounds(r);
}

void SkyBoxLightEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    stretchX = true;
}

bool SkyBoxLightEditor::skyboxValuesAgree() const
{
    if (skies.size() < 2)
        return true;
    const SkyBoxSceneObject* first = skies.front();
    if (!first)
        return false;
    // Generated skies each own their resource: they agree when they were made from the
    // same settings.
    if (first->isProcedural()) {
        const uint64_t hash = first->getProceduralParams().getHash();
        for (const SkyBoxSceneObject* sky : skies)
            if (!sky || sky->getProceduralParams().getHash() != hash)
                return false;
        return true;
    }
    // Other skies are compared by resource pointer, so skies sharing one resource agree, and so do
    // skies that have none. Brightness is not part of the comparison.
    for (const SkyBoxSceneObject* sky : skies)
        if (!sky || sky->getSkyBox() != first->getSkyBox())
            return false;
    return true;
}

// Without an icon the default size still gives selectUV a reach above zero.
float SkyBoxLightEditor::iconWidth() const { return lightIcon ? lightIcon->pointWidth() : kDefaultIconSize; }
float SkyBoxLightEditor::iconHeight() const { return lightIcon ? lightIcon->pointHeight() : kDefaultIconSize; }

void SkyBoxLightEditor::toUV(float x, float y, float& u, float& v) const
{
    // y grows upward while v grows downward, so v is measured from the top edge. In bounds of 400
    // x 300 at the origin, the point (100, 300) gives (0.25, 0). An empty side divides by 1
    // instead of 0.
    const GUIRect& b = getBounds();
    const float w = b.getWidth() > 0.0f ? b.getWidth() : 1.0f;
    const float h = b.getHeight() > 0.0f ? b.getHeight() : 1.0f;
    u = (x - b.getX0()) / w;
    v = (b.getY1() - y) / h;
}

void SkyBoxLightEditor::findLatLongCoords(const SceneObject& light, float& u, float& v)
{
    const matrix world = light.getWorldTransform();
    const float r0 = world[8], r1 = world[9], r2 = world[10];
    // A light pointing straight up or down has no horizontal part; dividing by 1 then keeps 0/0, a
    // NaN, out of u. The clamp below does the same for v when rounding pushes r1 slightly past 1,
    // where asin is undefined.
    float l = std::sqrt(r0 * r0 + r2 * r2);
    if (l == 0.0f)
        l = 1.0f;
    u = (std::atan2(r2 / l, r0 / l) + kSkyLightPi) / (2.0f * kSkyLightPi);
    // The panorama shows up (+Y) along its top edge: a light that comes from above sits there.
    v = 0.5f - std::asin(std::clamp(r1, -1.0f, 1.0f)) / kSkyLightPi;
}

matrix SkyBoxLightEditor::transformFromUV(float u, float v)
{
    // The second argument is the axis, 1 for Y and 0 for X, and the yaw has to come before the
    // pitch. The centre (0.5, 0.5) gives yaw -270 and pitch 0, which turns the z axis to +x;
    // findLatLongCoords reads that back as (0.5, 0.5). At the top and bottom edges u no longer
    // changes the direction, so it cannot be read back there.
    matrix m;
    m.rotate(-(u * 360.0f + 90.0f), 1);
    m.rotate(v * 180.0f - 90.0f, 0);
    return m;
}

std::string SkyBoxLightEditor::nextLightName(const SceneObject& sky)
{
    char name[32];
    // Ends because a sky has finitely many children. A freed number is used again: with only "Sky
    // Light 2" left, the next name is "Sky Light 1".
    for (int i = 1;; ++i) {
        std::snprintf(name, sizeof name, "Sky Light %i", i);
        if (!sky.findChild(name))
            return name;
    }
}

void SkyBoxLightEditor::applySkyColor(LightSceneObject& light, const float rgb[3], float childBrightness)
{
    // Black would divide by zero. With m set to 1 the colour stays black and the brightness
    // becomes the full childBrightness.
    float m = std::max({rgb[0], rgb[1], rgb[2]});
    if (m == 0.0f)
        m = 1.0f;
    Light& l = light.getLight();
    for (int k = 0; k < 3; ++k)
        l.color[k] = rgb[k] / m;
    // The fourth root tames very bright skies and meets the linear branch at m = 1. For (16, 8, 4)
    // and a childBrightness of 3, the colour is (1, 0.5, 0.25) and the brightness 2 * 3 = 6; for
    // (0.5, 0.25, 0) it is 0.5 * 3 = 1.5.
    l.brightness = (m > 1.0f ? std::pow(m, 0.25f) : m) * childBrightness;
}

LightSceneObject* SkyBoxLightEditor::selectUV(float u, float v) const
{
    const GUIRect& b = getBounds();
    // The reach is converted to panorama units per axis, so it stays the same on screen at any
    // size. A 16 point icon on a 400 x 300 panorama reaches 6.4 points, which is 0.016 in u and
    // about 0.021 in v.
    const float reachU = kPickReach * iconWidth() / (b.getWidth() > 0.0f ? b.getWidth() : 1.0f);
    const float reachV = kPickReach * iconHeight() / (b.getHeight() > 0.0f ? b.getHeight() : 1.0f);
    for (const SkyBoxSceneObject* sky : skies) {
        if (!sky)
            continue;
        for (const SmartReference<SceneObject>& child : sky->children) {
            if (!isDirectionalLight(child.get()))
                continue;
            float lu = 0.0f, lv = 0.0f;
            findLatLongCoords(*child, lu, lv);
            if (std::fabs(lu - u) <= reachU && std::fabs(lv - v) <= reachV)
                return static_cast<LightSceneObject*>(child.get());
        }
    }
    return nullptr;
}

LightSceneObject* SkyBoxLightEditor::selectXY(float x, float y) const
{
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    return selectUV(u, v);
}

std::string SkyBoxLightEditor::getTitle() const
{
    return std::string(getText()) + (skies.size() > 1 ? " (multiple selections)" : "");
}

// ---- Mouse -------------------------------------------------------------------------------

bool SkyBoxLightEditor::placeDraggedLight(float x, float y)
{
    if (!draggedLight || skies.empty() || !skies.front())
        return false;
    History::setUndoHint("Move Sky Light");
    float u = 0.0f, v = 0.0f;
    toUV(x, y, u, v);
    // A pointer outside the control keeps the light on the nearest edge. Without the clamp, a v
    // below 0 or above 1 would pitch the light past the vertical and onto the opposite side.
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    const matrix local = transformFromUV(u, v);
    draggedLight->setLocalTransform(local);
    float rgb[3] = {};
    // The first sky supplies colour and brightness even if the dragged light is a child of another
    // edited sky, since selectXY searches them all.
    const SkyBoxSceneObject& sky = *skies.front();
    if (sampleSky(sky, vec3(local[8], local[9], local[10]), rgb))
        applySkyColor(*draggedLight, rgb, childLightBrightness(sky));
    return true;
}

void SkyBoxLightEditor::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (skies.empty() || !skies.front() || !skyboxValuesAgree())
        return;
    // Events come in world space; panorama points are read in the bounds' (parent's) space.
    float lx = x, ly = y;
    makeParentSpace(lx, ly);
    SkyBoxSceneObject* sky = skies.front();
    if (button == Input::RMB) {
        LightSceneObject* light = selectXY(lx, ly);
        if (!light)
            return;
        // A right click can hit the light that a left drag still holds. The pointer is cleared
        // before removeChild, which may release the last reference to the light.
        if (light == draggedLight)
            draggedLight = nullptr;
        History::setUndoHint("Remove Sky Light");
        // Only the first sky's lights are removed: a light of another sky stays.
        sky->removeChild(light);
        return;
    }
    if (button != Input::LMB)
        return;
    draggedLight = selectXY(lx, ly);
    // A press on an icon only picks it and moves nothing until a drag follows. A new light needs
    // the sky's scene for its constructor, so a sky outside a scene gets none.
    if (draggedLight || !sky->scene)
        return;
    // Set before placeDraggedLight sets its move hint; the tests expect "Add Sky Light" to be the
    // hint left after such a click.
    History::setUndoHint("Add Sky Light");
    SmartReference<LightSceneObject> light(new LightSceneObject(sky->scene));
    light->name = nextLightName(*sky);
    light->getLight().type = Light::Directional;
    light->getLight().castShadows = true;
    sky->addChild(light.get(), false);
    // The child list keeps the light alive once the local reference goes. placeDraggedLight works
    // on draggedLight, so it is set first, and the same press can go on as a drag.
    draggedLight = light.get();
    placeDraggedLight(lx, ly);
}

void SkyBoxLightEditor::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (button != Input::LMB)
        return;
    float lx = x, ly = y;
    makeParentSpace(lx, ly);
    // Uses the absolute position, not dx and dy, so the icon's centre jumps to the pointer. Does
    // nothing when the press picked or added no light.
    placeDraggedLight(lx, ly);
}

void SkyBoxLightEditor::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button == Input::LMB)
        draggedLight = nullptr;
}

bool SkyBoxLightEditor::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    // The result tells whether the payload was of a kind the editor takes, not whether loading
    // worked: an unreadable image still returns true. The drop position plays no part.
    if (!payload)
        return false;
    if (auto* item = dynamic_cast<DragPayloadLibrary*>(payload.get())) {
        if (item->nodeKind != DragPayloadLibrary::kKindSky)
            return false;
        for (SkyBoxSceneObject* sky : skies)
            if (sky)
                loadSkyFile(*sky, item->path.c_str(), false);
        return true;
    }
    auto* files = dynamic_cast<DragPayloadFiles*>(payload.get());
    if (!files || files->paths.empty())
        return false;
    // Only the first path counts, so a drop of "notes.txt" and "sky.lqsky" is refused.
    const char* path = files->paths.front().c_str();
    if (FileType::fileIsOfType(path, FileType::IMAGE_ALL)) {
        for (SkyBoxSceneObject* sky : skies)
            if (sky)
                sky->importImage(path);
        return true;
    }
    if (!FileType::fileIsOfType(path, FileType::TYPE_LQSKY))
        return false;
    for (SkyBoxSceneObject* sky : skies)
        if (sky)
            loadSkyFile(*sky, path, true);
    return true;
}

// ---- Drawing -----------------------------------------------------------------------------

void SkyBoxLightEditor::drawSelf() const
{
    if (skies.empty() || !skies.front())
        return;
    const GUIRect& b = getBounds();
    const SkyBoxSceneObject& first = *skies.front();
    const bool agree = skyboxValuesAgree();
    // Null without a sky box or before it has a texture; the panorama is then skipped, while
    // icons, veil and title are still drawn.
    TextureResource* reflection = first.getSkyBox() ? first.getSkyBox()->getReflectionTexture() : nullptr;
    if (agree && reflection) {
        const SmartReference<GUITexture> panorama = GUIDraw::wrapTexture(SmartReference<TextureResource>(reflection));
        // Skies that agree can still differ in brightness, so several are shown unscaled.
        const float f = skies.size() == 1 ? skyBrightness(first) : 1.0f;
        GUIRect r = b;
        r.setColor(f, f, f, 1.0f);
        GUIDraw::begin(panorama.get(), GUIDraw::FillLatLong);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    if (skies.size() == 1) {
        GUIDraw::begin(lightIcon.get());
        for (const SmartReference<SceneObject>& child : first.children) {
            if (!isDirectionalLight(child.get()))
                continue;
            const Light& l = static_cast<const LightSceneObject*>(child.get())->getLight();
            float u = 0.0f, v = 0.0f;
            findLatLongCoords(*child, u, v);
            float c[3];
            l.getEffectiveColor(c);
            const float w = iconWidth(), h = iconHeight();
            // The reverse of toUV: v is taken down from the top edge, so (0.25, 0) on a 400 x 300
            // panorama lands at (100, 300).
            const float cx = b.getX0() + u * b.getWidth(), cy = b.getY1() - v * b.getHeight();
            GUIRect r(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
            // The tint is not clamped here: a colour of (0.5, 0.25, 1) at brightness 2 is passed
            // on as (1, 0.5, 2).
            r.setColor(c[0] * l.brightness, c[1] * l.brightness, c[2] * l.brightness, 1.0f);
            GUIDraw::rect(r);
        }
        GUIDraw::end();
    } else {
        // A veil over skies that agree lets the panorama show through.
        GUIRect r = b;
        vec4 veil = Theme::windowBgColor;
        veil.w = agree ? 0.5f : 1.0f;
        r.setColor(veil);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    const std::string title = getTitle();
    // Draws the title twice, first in black and then in grey one unit further left and up, so the
    // black shows as a shadow at the lower right.
    for (int pass = 0; pass < 2; ++pass) {
        Font font = getFont();
        if (pass == 0)
            font.setColor(0.0f, 0.0f, 0.0f, 0.5f);
        else
            font.setColor(0.3f, 0.3f, 0.3f, 0.5f);
        const float x = b.getX0() + 2.0f - (pass ? 1.0f : 0.0f);
        const float y = b.getY1() - font.getSize() + (pass ? 1.0f : 0.0f);
        // A translation by (x, y), held in elements 12 and 13, puts the text in place. Each push
        // needs its pop, or the second pass and later drawing would be shifted too.
        const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push(shift);
        font.print(title.c_str());
        rux::Mat::pop();
    }
}

}  // namespace qorv
