/*
 * Fills one window with either a dimmed note or the panel that the first selected object builds;
 * both ways empty the window first and finish by arranging the elements and checking the size.
 */
#include "scene/PropertiesWindow.h"

#include "gui/Text.h"
#include "scene/SceneObject.h"

namespace qorv {

PropertiesWindow::PropertiesWindow()
{
    setPadding(4.0f, 4.0f, 4.0f, 4.0f);
    mBackgroundImage = GUIDraw::createIcon("materialpropbg.tga");
    setBackground(mBackgroundImage.get());
    clearProperties(true);
}

void PropertiesWindow::clearProperties(bool noSelection)
{
    clearElements();
    mNote = noSelection ? "No Selection" : "Multiple Selections";
    addReturn(8);
    // Stretch spaces on both sides of the text keep it centred in its row.
    addStretchSpace();
    Text* note = emplaceElement<Text>(mNote.c_str());
    note->setColor(vec4(0.1f, 0.1f, 0.1f, 0.5f));
    addStretchSpace();
    arrangeElements();
    checkResize();
}

void PropertiesWindow::setProperties(SceneObject* first, const std::vector<SceneObject*>& objects)
{
    if (!first) {
        clearProperties(true);
        return;
    }
    clearElements();
    mNote.clear();
    first->placeGUIMultiSelect(this, objects);
    arrangeElements();
    checkResize();
}

}  // namespace qorv
