#include "shell/MaterialWindows.h"

#include "image/ui/TextureBox.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialFieldContainer.h"
#include "material/editor/MaterialEditorHooks.h"
#include "scene/EditorWindows.h"
#include "scene/Event.h"
#include "scene/MaterialWindow.h"

#include <algorithm>

namespace qorv {

namespace {

// The texture box of a material texture field: every side button, bound to the field's
// reference; every change the box reports runs the field's change handler. Under a
// multi-selection the box also holds one slot per other selected field (slot i + 1 for
// mOthers[i]) and keeps those fields' own boxes in step with what it wrote.
class FieldTextureBox : public TextureBox, public MatFieldTextureBox {
public:
    FieldTextureBox(const char* label, bool isSetKind) : TextureBox(label, isSetKind, ButtonsAll) {}
    ~FieldTextureBox() override { leaveOthers(); }

    void bindField(MatFieldTextureBase* field) override
    {
        mField = field;
        samplerKeys = field->samplerKeys;
        // The fields report what the box changed (the box holds the value itself).
        changeCallback = [this](Control* sender) { reportChange(sender); };
        if (auto* set = dynamic_cast<MatFieldTextures*>(field))
            trackValue(set->value, field->desc, field->loadFlags);
        else if (auto* single = dynamic_cast<MatFieldTexture*>(field))
            trackValue(single->value, field->desc, field->loadFlags);
    }
    void bindFields(const std::vector<MatFieldTextureBase*>& others) override
    {
        if (!mField)
            return;
        leaveOthers();
        // Slot 0 keeps the own field's toggle and the value it keeps aside.
        const bool on = enabled.empty() || enabled[0] != 0;
        const StashedValue aside = stashed.empty() ? emptyValue() : stashed[0];
        std::vector<TrackedRef> references{referenceOf(mField)};
        for (MatFieldTextureBase* other : others)
            references.push_back(referenceOf(other));
        enabled.assign(1, on ? 1 : 0);
        previousEnabled = enabled;
        trackValues(references, mField->desc, mField->loadFlags);
        stashed[0] = aside;
        // The other slots start as the other fields' own boxes show them. The entries
        // are set in place: the label check box is bound to the array.
        for (size_t i = 0; i < others.size(); ++i) {
            MatFieldTextureBox* view = others[i]->textureBox();
            const bool otherOn = view->boxToggle();
            enabled[i + 1] = previousEnabled[i + 1] = otherOn ? 1 : 0;
            if (!otherOn)
                stashed[i + 1] = isSet ? StashedValue(view->boxTextures()) : StashedValue(view->boxTexture());
            others[i]->alsoEditedBy.push_back(this);
        }
        mOthers = others;
    }
    void dropField(MatFieldTextureBase* field) override
    {
        std::vector<MatFieldTextureBase*> rest;
        for (MatFieldTextureBase* other : mOthers)
            if (other != field)
                rest.push_back(other);
        if (rest.size() == mOthers.size())
            return;
        bindFields(rest);
        // Without its own field (gone already) the box only lets go of the other.
        if (!mField)
            leaveOthers();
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
    bool boxToggle() const override { return !enabled.empty() && enabled[0] != 0; }
    void putToggle(bool on, bool notify) override { setToggle(on, notify); }
    void putTextureMode(MaterialTextureMode mode) override { setTextureMode(mode); }
    void putPreviewViewportCallback(const ControlCallback& callback) override { previewViewportCallback = callback; }
    void passEvent(const Event* event) override { handleMaterialEvent(event); }
    void releaseField() override
    {
        closePreview();
        leaveOthers();
        mField = nullptr;
        changeCallback = ControlCallback();
        previewViewportCallback = ControlCallback();
        tracked.clear();
        stashed.clear();
    }

private:
    StashedValue emptyValue() const { return isSet ? StashedValue(SetRef()) : StashedValue(TextureRef()); }
    static TrackedRef referenceOf(MatFieldTextureBase* field)
    {
        if (auto* set = dynamic_cast<MatFieldTextures*>(field))
            return TrackedRef(&set->value);
        return TrackedRef(&static_cast<MatFieldTexture*>(field)->value);
    }
    // Takes the box out of the other fields and unbinds their slots.
    void leaveOthers()
    {
        for (MatFieldTextureBase* other : mOthers) {
            auto& list = other->alsoEditedBy;
            list.erase(std::remove(list.begin(), list.end(), static_cast<MatFieldTextureBox*>(this)), list.end());
        }
        mOthers.clear();
        if (tracked.size() > 1) {
            tracked.resize(1);
            stashed.resize(1);
        }
    }
    // Brings the own box of every other field to what this box wrote into its slot:
    // the value when the slot is on, else switched off with the value kept aside (put
    // back first so the other box keeps it aside itself).
    void syncOthers()
    {
        for (size_t i = 0; i < mOthers.size() && i + 1 < tracked.size(); ++i) {
            MatFieldTextureBox* view = mOthers[i]->textureBox();
            const bool on = enabled[i + 1] != 0;
            const StashedValue value = on ? slotValue(i + 1) : stashed[i + 1];
            if (isSet)
                view->putTextures(std::get<SetRef>(value), false);
            else
                view->putTexture(std::get<TextureRef>(value), false);
            if (!on)
                view->putToggle(false, false);
        }
    }
    StashedValue slotValue(size_t slot) const
    {
        return isSet ? StashedValue(slotSet(slot)) : StashedValue(slotTexture(slot));
    }
    void reportChange(Control* sender)
    {
        syncOthers();
        // Copies: a handler may rebuild the panel and with it this box's bindings.
        MatFieldTextureBase* own = mField;
        const std::vector<MatFieldTextureBase*> others = mOthers;
        if (own)
            own->onChange(sender);
        for (MatFieldTextureBase* other : others)
            if (std::find(mOthers.begin(), mOthers.end(), other) != mOthers.end())  // still alive
                other->onChange(sender);
    }

    MatFieldTextureBase* mField = nullptr;
    std::vector<MatFieldTextureBase*> mOthers;
};

}  // namespace

namespace MaterialWindows {

void installHooks()
{
    EditorWindows::setFactory("material", [](Editor&) { return SmartReference<Window>(new MaterialWindow()); });
    MaterialEvents::post = [](const SmartReference<Event>& event) {
        EventQueue::pushEvent(event, "material change", __FILE__, __func__, __LINE__);
    };
    MaterialEvents::postDescribed = [](const SmartReference<Event>& event, const char* description) {
        EventQueue::pushEvent(event, description, __FILE__, __func__, __LINE__);
    };
    MatFieldTextureBase::boxFactory = [](MatFieldTextureBase* field) -> SmartReference<Control> {
        return SmartReference<Control>(new FieldTextureBox(field->label().c_str(), field->isSet));
    };
    TextureBox::materialTextureMode = [](const Material* material) {
        return material ? material->getTextureMode() : MaterialTextureMode::UV;
    };
    MaterialEvents::previewInViewport = [](Control* control, Material* material, MatFieldEnum* channel, bool force,
                                           bool ignoreTransforms) {
        if (auto* box = dynamic_cast<TextureBox*>(control))
            box->previewInViewport(material, channel, force, ignoreTransforms);
    };
    gSetPreviewChannel = [](MatFieldTextureBase* field, int channel) {
        if (auto* box = dynamic_cast<TextureBox*>(field->box.get()))
            box->setPreviewChannel(channel);
    };
    MaterialEditorHooks::install();
}

void removeHooks()
{
    EditorWindows::setFactory("material", nullptr);
    MaterialEvents::post = nullptr;
    MaterialEvents::postDescribed = nullptr;
    MaterialEvents::previewInViewport = nullptr;
    MatFieldTextureBase::boxFactory = nullptr;
    TextureBox::materialTextureMode = nullptr;
    gSetPreviewChannel = nullptr;
    MaterialEditorHooks::remove();
}

}  // namespace MaterialWindows

}  // namespace qorv
