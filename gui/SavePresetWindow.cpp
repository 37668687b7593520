/*
 * Turns a JSON manifest into a window of check boxes and runs a callback when the user saves.
 * setManifest duplicates the manifest, and addElements walks the copy depth first, binding each
 * box to the node that holds its value. Edits therefore reach the copy as boxes change, and saving
 * itself writes nothing.
 */
#include "gui/SavePresetWindow.h"

#include "app/KeyBind.h"
#include "gui/Buttons.h"
#include "gui/Text.h"

namespace qorv {

SavePresetWindow::SavePresetWindow(bool enabled) : AutoWindow("Save Preset"), saveEnabled(enabled)
{
    setMinimumWidth(225.0f);
    setDefaultWidth(225.0f);
    setDefaultHeight(120.0f);
    setModal();
}

void SavePresetWindow::setManifest(const JSONObject& source)
{
    clearElements();
    addElement(SmartReference<Control>(new Text("Saved Settings")));
    addReturn(1);
    manifest = source.duplicate();
    addElements(manifest, JSONObject());
    setBounds(getBounds());
    if (saveEnabled) {
        SmartReference<Button> save(new Button("Save"));
        save->callback = [this] {
            // Looked up at the click, so the callback may be set after setManifest has built the
            // button.
            const ControlCallback& cb = callback;
            if (cb.function || cb.action || cb.controlAction)
                cb(this);
        };
        save->setStretchable(true, false);
        addElement(save);
    }
    arrangeElements();
    autoSize();
}

void SavePresetWindow::addElements(const JSONObject& node, const JSONObject& parent)
{
    if (!node.isValid())
        return;
    const std::string name = node.getName();
    // The top call passes an invalid parent, so the root gets no box even when empty. Groups and
    // unnamed leaves get none either, but their children are still visited.
    if (!name.empty() && parent.isValid() && node.getChildCount() == 0) {
        SmartReference<CheckBox> box(new CheckBox(name.c_str()));
        bool value = true;  // a leaf that is not a boolean shows ticked
        parent.get(name.c_str(), value);
        box->setChecked(value);
        CheckBox* raw = box.get();
        // The handles keep the manifest copy's parent alive as long as the box.
        box->callback = [parentRef = parent, raw, key = name] {
            JSONObject target = parentRef;
            target.set(key.c_str(), raw->isChecked());
        };
        addElement(box);
        addReturn(1);
    }
    for (int i = 0; i < node.getChildCount(); ++i)
        addElements(node[unsigned(i)], node);
    checkResize();
}

bool SavePresetWindow::focusedInputKey(const Input& input)
{
    static constexpr KeyBind kReturn("return");
    if (saveEnabled && input.hasNewShortcut(kReturn, false, false, true)) {
        callback(this);
        return true;
    }
    return false;
}

void SavePresetWindow::setBounds(const GUIRect& rect) { AutoWindow::setBounds(rect); }

}  // namespace qorv
