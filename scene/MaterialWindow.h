#pragma once

// The material window ("material") and its palette of the scene's materials. Stand-in
// until the material editing UI arrives: the palette only keeps which material is
// selected, so that other windows (the viewports' "Select Material") can select one by
// name; the window shows nothing of it yet.
//
// Main thread only. The palette reads the editor's scene; the viewports' "Select
// Material" selects in it.

#include "core/SmartReference.h"
#include "gui/GUIDraw.h"  // Window holds texture references
#include "gui/Window.h"

namespace qorv {

class Material;

class MaterialPalette {
public:
    // Selects the editor scene's material of that name and gives it in `out`. False,
    // with the selection and `out` unchanged, when the scene has no such material.
    bool selectByName(const char* name, Material*& out);
    Material* getSelected() const { return mSelected.get(); }

private:
    SmartReference<Material> mSelected;
};

class MaterialWindow : public Window {
public:
    MaterialWindow();
    MaterialPalette& getMaterialPalette() { return mPalette; }

private:
    MaterialPalette mPalette;
};

}  // namespace qorv
