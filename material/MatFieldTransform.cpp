/*
 * Edits nine floats that belong to someone else through paired text boxes and spinners, and
 * carries the same floats to and from text. User edits come in through static callbacks, which get
 * the field as an untyped pointer and pass the edit on as notices: changing, changed and the
 * general change notice. Fine tuning hands the floats to a viewport tool made and activated
 * through the FineTuneTools hooks. The field holds that tool from the moment it is accepted until
 * the tool's deactivated notice clears it. The float arrays must outlive the field and its
 * controls.
 */
#include "material/MatFieldTransform.h"

#include "core/Hash.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <cstring>
#include <utility>

namespace qorv {

namespace {

const char* const kAxes[3] = {"X", "Y", "Z"};
const char* const kRowLabels[3] = {"Pos.", "Scale", "Rot."};
const char* const kTooltips[3][3] = {
    {"material_field_transform_position_x", "material_field_transform_position_y",
     "material_field_transform_position_z"},
    {"material_field_transform_scale_x", "material_field_transform_scale_y", "material_field_transform_scale_z"},
    {"material_field_transform_rotation_x", "material_field_transform_rotation_y",
     "material_field_transform_rotation_z"},
};

// A callback can hold its target in three forms, so testing only one of them would miss the
// others.
bool hasCallback(const ControlCallback& c) { return c.function || c.action || c.controlAction; }

}  // namespace

// The four hooks are shared by all fields, and the code here tests a hook before calling it.
Function<SmartReference<SmartReferenceObject>(MatFieldTransform&, FineTuneTools::Notices)> FineTuneTools::make;
Function<bool(SmartReferenceObject*)> FineTuneTools::suspendFor;
Function<void(SmartReferenceObject*)> FineTuneTools::restoreIfActive;
Function<void(SmartReferenceObject*)> FineTuneTools::forgetField;

// The array references fix the length at three when compiling; the members then keep plain
// pointers to the caller's arrays, not copies.
MatFieldTransform::MatFieldTransform(const char* name, float (&pos)[3], float (&rot)[3], float (&scl)[3],
                                     Material* material)
    : MatField(name, nullptr), position(pos), rotation(rot), scale(scl), material(material)
{
    drawer = new Drawer(label().c_str());
    drawer->setOpen(false);
    own(drawer);
    window = new AutoWindow();
    // Rows show scale before rotation, while the value text has rotation before scale. Pointers,
    // drag factors, labels and tooltips must share the row order: r = 1, a = 2 is scale[2] with
    // factor 0.01.
    float* rows[3] = {position, scale, rotation};
    const float dragFactor[3] = {0.1f, 0.01f, 0.1f};
    for (int r = 0; r < 3; ++r) {
        SmartReference<Text> rowLabel(new Text(kRowLabels[r]));
        rowLabel->setFixedWidth(30);
        window->addElement(rowLabel);
        window->addStretchSpace();
        for (int a = 0; a < 3; ++a) {
            SmartReference<TextBox> box(new TextBox(kAxes[a]));
            SmartReference<Spinner> spin(new Spinner(nullptr));
            spin->setDrag(dragFactor[r], false);
            spin->setDragExponent(2.0f);
            // Box and spinner are bound to the same array element, so the pair edits one float.
            box->trackValue(rows[r][a]);
            spin->trackValue(rows[r][a]);
            box->setTooltip(kTooltips[r][a], false);
            spin->setTooltip(kTooltips[r][a], false);
            // A text box edit counts as a finished change at once, while a spinner reports its
            // steps and its release separately. The static handlers cast the passed pointer back
            // to this class.
            box->changeCallback = ControlCallback(&transformTextBoxOnChange, this);
            spin->changeCallback = ControlCallback(&transformSpinnerOnChange, this);
            spin->releaseCallback = ControlCallback(&transformSpinnerOnChanged, this);
            window->emplaceElement<Text>(kAxes[a]);
            window->addElement(box);
            window->addElement(spin);
            if (a < 2)
                window->addStretchSpace();
            textBoxes[r][a] = box;
            spinners[r][a] = spin;
        }
        window->addReturn(1);
    }
    fineTuneButton = new Button("Fine Tune");
    fineTuneButton->setTooltip("material_field_transform_fine_tune", false);
    fineTuneButton->callback = [this] { startFineTune(); };
    doneButton = new Button("Done");
    doneButton->setTooltip("material_field_transform_done", false);
    doneButton->callback = ControlCallback(&transformDoneButtonClicked, this);
    // No tool runs yet, so "Done" starts hidden.
    doneButton->setHidden(true);
    resetButton = new Button("Reset");
    resetButton->setTooltip("material_field_transform_reset", false);
    resetButton->callback = ControlCallback(&transformResetButtonClicked, this);
    window->addElement(fineTuneButton);
    window->addElement(doneButton);
    window->addStretchSpace();
    window->addElement(resetButton);
    window->addReturn(1);
    window->arrangeElements();
    drawer->setContainedWindow(window, false);
}

MatFieldTransform::~MatFieldTransform()
{
    // A fine-tune tool still running would move arrays that die with the owner.
    if (fineTuneTool) {
        // This must come before the restore: stopping the tool would otherwise send its
        // deactivated notice into a field that is being destroyed.
        if (FineTuneTools::forgetField)
            FineTuneTools::forgetField(fineTuneTool.get());
        if (FineTuneTools::restoreIfActive)
            FineTuneTools::restoreIfActive(fineTuneTool.get());
        fineTuneTool = nullptr;
    }
}

void MatFieldTransform::placeGUI(AutoWindow* target)
{
    placedIn(target);
    target->addElement(drawer);
    if (newLine)
        target->addReturn(1);
}

uint64_t MatFieldTransform::getHash() const
{
    // Each 12 is three 4-byte floats. Bytes are hashed, not numbers, so 0.0f and -0.0f give
    // different hashes although they compare equal.
    return Hash().bytes(position, 12).bytes(rotation, 12).bytes(scale, 12);
}

void MatFieldTransform::copyFrom(const MatField* other)
{
    // The cast is unchecked: the caller must pass a transform field, not null. Only the floats are
    // copied, and no notice fires.
    const auto* o = static_cast<const MatFieldTransform*>(other);
    std::memcpy(position, o->position, 12);
    std::memcpy(rotation, o->rotation, 12);
    std::memcpy(scale, o->scale, 12);
}

void MatFieldTransform::setEnabled(bool enabled)
{
    auto apply = [enabled](Control* c) {
        c->setEnabled(enabled);
        c->setPickable(enabled);
    };
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 3; ++a) {
            apply(textBoxes[r][a].get());
            apply(spinners[r][a].get());
        }
    apply(fineTuneButton.get());
    apply(doneButton.get());
    apply(resetButton.get());
}

void MatFieldTransform::readValue(StringParse& parse, int layer)
{
    static float discard[9];
    // All nine numbers are parsed before an array is touched, so a short text such as "1 2 3 4"
    // leaves the field as it was.
    float v[9];
    for (float& f : v)
        if (!(parse >> f))
            return;
    float* out[3] = {position, rotation, scale};
    // The numbers are already taken from the stream here, so later reads start in the right place
    // even when the layer is not one the field holds.
    if (!readsInto(layer)) {
        std::memcpy(discard, v, sizeof(v));
        return;
    }
    // i / 3 picks the array and i % 3 the axis: i = 5 writes out[1][2], the z rotation.
    for (int i = 0; i < 9; ++i)
        out[i / 3][i % 3] = v[i];
}

void MatFieldTransform::readFinalize(int layer)
{
    // readValue fires nothing itself; the owner hears of the loaded values here, once.
    if (readsInto(layer)) {
        FireOnTransformChanging();
        FireOnTransformChanged();
    }
    if (!hasCallback(onFinalize))
        return;
    // Position, then scale, then rotation: text box and spinner per axis.
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 3; ++a) {
            onFinalize(textBoxes[r][a].get());
            onFinalize(spinners[r][a].get());
        }
}

void MatFieldTransform::writeValue(StringParse& parse, Serializer::Hint) const
{
    // Same order as readValue expects: position, rotation, scale.
    parse << position[0] << " " << position[1] << " " << position[2] << " " << rotation[0] << " " << rotation[1]
          << " " << rotation[2] << " " << scale[0] << " " << scale[1] << " " << scale[2];
}

void MatFieldTransform::FireOnTransformChanging()
{
    if (onTransformChanging)
        onTransformChanging();
}

void MatFieldTransform::FireOnTransformChanged()
{
    if (onTransformChanged)
        onTransformChanged();
}

void MatFieldTransform::FireOnChange(Control* control)
{
    // The control can be null, as it is when a viewport drag ends.
    if (hasCallback(onChange))
        onChange(control);
}

void MatFieldTransform::transformTextBoxOnChange(Control* control, void* field)
{
    auto* self = static_cast<MatFieldTransform*>(field);
    self->FireOnTransformChanging();
    self->FireOnTransformChanged();
    self->FireOnChange(control);
}

void MatFieldTransform::transformSpinnerOnChange(Control*, void* field)
{
    // A step sends only the changing notice, so the changed and change notices come once per drag,
    // on release.
    static_cast<MatFieldTransform*>(field)->FireOnTransformChanging();
}

void MatFieldTransform::transformSpinnerOnChanged(Control* control, void* field)
{
    auto* self = static_cast<MatFieldTransform*>(field);
    self->FireOnTransformChanged();
    self->FireOnChange(control);
}

void MatFieldTransform::transformDoneButtonClicked(Control*, void* field)
{
    auto* self = static_cast<MatFieldTransform*>(field);
    // Only the fine-tune tool is taken back, never a temporary tool someone else started.
    if (self->fineTuneTool && FineTuneTools::restoreIfActive)
        FineTuneTools::restoreIfActive(self->fineTuneTool.get());
    // Stopping the tool normally does this through the deactivated notice; doing it here too
    // brings the buttons back when no tool or hook was there to send it.
    self->showFineTuneButtons(false);
}

void MatFieldTransform::transformResetButtonClicked(Control* control, void* field)
{
    auto* self = static_cast<MatFieldTransform*>(field);
    for (int i = 0; i < 3; ++i) {
        self->position[i] = 0.0f;
        self->rotation[i] = 0.0f;
        // The neutral scale is 1, unlike the zeros for position and rotation.
        self->scale[i] = 1.0f;
    }
    self->FireOnTransformChanging();
    self->FireOnTransformChanged();
    self->FireOnChange(control);
}

void MatFieldTransform::showFineTuneButtons(bool fineTuning)
{
    fineTuneButton->setHidden(fineTuning);
    doneButton->setHidden(!fineTuning);
    window->arrangeElements();
}

void MatFieldTransform::startFineTune()
{
    if (!FineTuneTools::make || !FineTuneTools::suspendFor)
        return;
    FineTuneTools::Notices notices;
    // The reference is dropped last because it may be what keeps the tool, and with it this
    // notice, alive.
    notices.deactivated = [this] {
        showFineTuneButtons(false);
        fineTuneTool = nullptr;
    };
    notices.dragged = [this] { FireOnTransformChanging(); };
    notices.dragEnded = [this] {
        FireOnTransformChanged();
        FireOnChange(nullptr);
    };
    SmartReference<SmartReferenceObject> tool = FineTuneTools::make(*this, std::move(notices));
    // Taken only once the tool state runs it: switching may first tell a fine-tune tool
    // of ours that it stopped, and a refusal leaves whatever runs, ours included, running.
    if (!tool || !FineTuneTools::suspendFor(tool.get()))
        return;
    // If tool A runs and B is accepted, A's notice first clears fineTuneTool and shows "Fine
    // Tune"; these lines then store B and show "Done". Storing B before the switch would let A's
    // notice erase it.
    fineTuneTool = tool;
    showFineTuneButtons(true);
}

}  // namespace qorv
