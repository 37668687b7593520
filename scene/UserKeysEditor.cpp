#include "scene/UserKeysEditor.h"

#include "scene/Editor.h"
#include "scene/EditorWindows.h"

namespace qorv {

UserKeysEditor::UserKeysEditor() : Window("Hotkeys") { refresh(); }

void UserKeysEditor::refresh() { mRows = UserKeys::getAllKeybinds(); }

void UserKeysEditor::registerWithEditor()
{
    EditorWindows::setFactory(kId, [](Editor&) { return SmartReference<Window>(new UserKeysEditor()); });
}

void UserKeysEditor::refreshIfOpen()
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->isWindowVisible(kId))
        return;
    if (auto* window = dynamic_cast<UserKeysEditor*>(editor->getWindow(kId)))
        window->refresh();
}

}  // namespace qorv
