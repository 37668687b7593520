/*
 * Connects the material and texture box code to each other through hooks, so material fields get
 * real texture boxes and material changes reach the event queue. installHooks fills the hooks and
 * removeHooks empties the same ones. A field asks boxFactory for a FieldTextureBox, which is then
 * tied to it by bindField and cut loose by releaseField.
 */
#include "app/MaterialWindows.h"

#include "image/ui/TextureBox.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialFieldContainer.h"
#include "scene/Event.h"

namespace qorv {

namespace {

// The texture box of a material texture field: every side button, bound to the field's
// reference; every change the box reports runs the field's change handler.
class FieldTextureBox : public TextureBox, public MatFieldTextureBox {
public:
    FieldTextureBox(const char* label, bool isSetKind) : TextureBox(label, isSetKind, ButtonsAll) {}

    // The callback keeps a bare pointer to field, so the field must stay alive until releaseField
    // drops it.
    void bindField(MatFieldTextureBase* field) override
    {
        samplerKeys = field->samplerKeys;
        // The field reports what the box changed (the box holds the value itself).
        changeCallback = [field](Control* sender) { field->onChange(sender); };
        // A set field is tracked by its texture set, a single one by its texture; a field of
        // neither type gets the sampler keys and callback but no tracked value.
        if (auto* set = dynamic_cast<MatFieldTextures*>(field))
            trackValue(set->value, field->desc, field->loadFlags);
        else if (auto* single = dynamic_cast<MatFieldTexture*>(field))
            trackValue(single->value, field->desc, field->loadFlags);
    }
    SmartReference<TextureResource> boxTexture() const override { return getTexture(); }
    SmartReference<TextureResourceSet> boxTextures() const override { return getTextures(); }
    void putTexture(const SmartReference<TextureResource>& texture, bool notify) override
    {
        setTexture(texture, notify);
    }
    void putTextures(const SmartReference<TextureResourceSet>& set, bool notify) override
    {
        setTextures(set, notify);
    }
    void emptyBox() override { clearTexture(); }
    // An empty list reads as off; otherwise the first entry decides.
    bool boxToggle() const override { return !enabled.empty() && enabled[0] != 0; }
    void putToggle(bool on, bool notify) override { setToggle(on, notify); }
    void putTextureMode(MaterialTextureMode mode) override { setTextureMode(mode); }
    void putPreviewViewportCallback(const ControlCallback& callback) override { previewViewportCallback = callback; }
    void passEvent(const Event* event) override { handleMaterialEvent(event); }
    // The box is reference counted and may outlive its field, so everything that came from the
    // field has to go: the callbacks and the tracked values. The preview is closed first, while
    // the callbacks are still in place.
    void releaseField() override
    {
        closePreview();
        changeCallback = ControlCallback();
        previewViewportCallback = ControlCallback();
        tracked.clear();
        stashed.clear();
    }
};

}  // namespace

namespace MaterialWindows {

// Plain assignments, so calling this again just sets the same hooks anew.
void installHooks()
{
    MaterialEvents::post = [](const SmartReference<Event>& event) {
        EventQueue::pushEvent(event, "material change", __FILE__, __func__, __LINE__);
    };
    MatFieldTextureBase::boxFactory = [](MatFieldTextureBase* field) -> SmartReference<Control> {
        // The box comes back unbound; bindField is a separate step.
        return SmartReference<Control>(new FieldTextureBox(field->label().c_str(), field->isSet));
    };
    TextureBox::materialTextureMode = [](const Material* material) {
        return material ? material->getTextureMode() : MaterialTextureMode::UV;
    };
    MaterialEvents::previewInViewport = [](Control* control, Material* material, MatFieldEnum* channel, bool force,
                                           bool ignoreTransforms) {
        // A control that is null or not a TextureBox fails the cast and is ignored.
        if (auto* box = dynamic_cast<TextureBox*>(control))
            box->previewInViewport(material, channel, force, ignoreTransforms);
    };
    gSetPreviewChannel = [](MatFieldTextureBase* field, int channel) {
        // A field whose box has not been made yet has a null box, and the channel change is
        // dropped.
        if (auto* box = dynamic_cast<TextureBox*>(field->box.get()))
            box->setPreviewChannel(channel);
    };
}

void removeHooks()
{
    MaterialEvents::post = nullptr;
    MaterialEvents::previewInViewport = nullptr;
    MatFieldTextureBase::boxFactory = nullptr;
    TextureBox::materialTextureMode = nullptr;
    gSetPreviewChannel = nullptr;
}

}  // namespace MaterialWindows

}  // namespace qorv
