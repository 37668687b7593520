#pragma once

// A texture projection transform field: position, rotation and scale (three floats
// each, owned by the field's owner) in a drawer of text boxes and spinners, with a
// "Fine Tune" mode in which a viewport tool moves the projection, "Done" and "Reset".
// Two notices of its own let the owner follow a drag (changing) and its end (changed).

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "gui/Spinner.h"
#include "material/MatField.h"

namespace qorv {

class Drawer;
class Material;
class MatFieldTransform;
class Spinner;

// The viewport side of "Fine Tune": the editor's tool state and the tool that moves a
// projection sit above this library, so the material editor sets these at start-up.
// While `make` is unset, "Fine Tune" does nothing. Main thread only.
struct FineTuneTools {
    // What the tool tells its field: the tool state stopped it, a drag step, a drag's end.
    struct Notices {
        Function<void()> deactivated;
        Function<void()> dragged;
        Function<void()> dragEnded;
    };
    // A tool, not yet active, that moves the field's position, rotation and scale in the
    // viewport and calls the notices.
    static Function<SmartReference<SmartReferenceObject>(MatFieldTransform& field, Notices notices)> make;
    // Suspends the editor's active tool for `tool`; false when the tool state refused it.
    static Function<bool(SmartReferenceObject* tool)> suspendFor;
    // Gives the editor's tool back when `tool` is the active one.
    static Function<void(SmartReferenceObject* tool)> restoreIfActive;
    // The tool no longer tells its field that it stopped (the field goes away).
    static Function<void(SmartReferenceObject* tool)> forgetField;
};

class MatFieldTransform : public MatField {
public:
    MatFieldTransform(const char* name, float (&position)[3], float (&rotation)[3], float (&scale)[3],
                      Material* material);
    ~MatFieldTransform() override;

    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kTransform; }
    uint64_t getHash() const override;
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;

    void FireOnTransformChanging();
    void FireOnTransformChanged();
    void FireOnChange(Control* control);

    static void transformTextBoxOnChange(Control* control, void* field);
    static void transformSpinnerOnChange(Control* control, void* field);
    static void transformSpinnerOnChanged(Control* control, void* field);
    static void transformDoneButtonClicked(Control* control, void* field);
    static void transformResetButtonClicked(Control* control, void* field);
    // The "Fine Tune" button: starts the viewport tool; the buttons and fineTuneTool
    // change only when the tool state takes it (pressed while a fine-tune tool of this
    // field runs, either that one keeps running or the new one replaces it).
    void startFineTune();
    bool isFineTuning() const { return bool(fineTuneTool); }

    Function<void()> onTransformChanging;
    Function<void()> onTransformChanged;
    SmartReference<Drawer> drawer;
    SmartReference<AutoWindow> window;
    // [row][axis]; rows in build order: position, scale, rotation.
    SmartReference<TextBox> textBoxes[3][3];
    SmartReference<Spinner> spinners[3][3];
    SmartReference<Button> fineTuneButton, doneButton, resetButton;
    // The running fine-tune tool (made by FineTuneTools::make), or null.
    SmartReference<SmartReferenceObject> fineTuneTool;
    float* position;
    float* rotation;
    float* scale;
    Material* material;

private:
    void showFineTuneButtons(bool fineTuning);
};

}  // namespace qorv
