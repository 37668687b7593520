/*
 * Shows one texture set and moves it between the tracked reference and mStash as the box is
 * switched. trackValue comes first, since it binds the reference and builds the children.
 * setTexture and onToggle then change where the set is kept and call refreshChildren, which
 * derives the thumbnail and the enabled states from that.
 */
#include "effects/SyncMapBox.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "image/texture/TextureResource.h"

#include <algorithm>

namespace qorv {

// Shared by all boxes. Installing it does not refresh existing boxes: their preview buttons follow
// at the next setTexture or onToggle.
Function<void(const SmartReference<TextureResource>&, const char*)> SyncMapBox::PreviewHook;

SyncMapBox::SyncMapBox(const char* label, bool udimOverlay) : mUdimOverlay(udimOverlay) { setText(label); }

SyncMapBox::~SyncMapBox() = default;

// Each call adds four new children without removing earlier ones, so bind a box once.
void SyncMapBox::trackValue(SmartReference<TextureResourceSet>& reference)
{
    mTracked = &reference;
    mEmptyTexture = GUIDraw::createTexture("textureboxempty.tga", 0, 1);
    setBounds(GUIRect(0.0f, 0.0f, 165.0f, 36.0f));
    mImage = new ImageBox(false);
    mImage->setBounds(GUIRect(0.0f, 0.0f, 36.0f, 36.0f));
    add(SmartReference<Control>(mImage.get()));
    mCheck = new CheckBox(getText());
    // The check box is bound to enabledState itself, so onToggle only reads the switch and never
    // flips it.
    mCheck->trackValue(enabledState);
    mCheck->callback = [this]() { onToggle(true); };
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    mCheck->getDesiredSize(w, h, sx, sy);
    mCheck->setBounds(GUIRect(38.0f, 20.0f - h, 38.0f + w, 20.0f));
    add(SmartReference<Control>(mCheck.get()));
    mPreview = new Button();
    mPreview->setIcon(GUIDraw::createIcon("textureboxpreview.tga").get());
    mPreview->setBounds(GUIRect(38.0f, 0.0f, 58.0f, 18.0f));
    mPreview->setTooltip("texture_preview", false);
    mPreview->callback = [this]() {
        if (TextureResource* first = firstShown(); first && PreviewHook)
            PreviewHook(SmartReference<TextureResource>(first), getText());
    };
    add(SmartReference<Control>(mPreview.get()));
    mPreviewViewport = new Button();
    mPreviewViewport->setIcon(GUIDraw::createIcon("bakerpreviewoutput.tga").get());
    mPreviewViewport->setBounds(GUIRect(60.0f, 0.0f, 80.0f, 18.0f));
    mPreviewViewport->setTooltip("texture_previewviewport", false);
    mPreviewViewport->callback = [this]() {
        if (getTexture() && onPreviewInViewport)
            onPreviewInViewport();
    };
    add(SmartReference<Control>(mPreviewViewport.get()));
    // The last button ends at 80, so 82 is the least width; a label 100 wide needs 140.
    setBounds(GUIRect(0.0f, 0.0f, std::max(82.0f, 40.0f + w), 36.0f));
    setTexture(reference);
}

void SyncMapBox::setTexture(const SmartReference<TextureResourceSet>& set)
{
    // With the stash dropped, a later toggle cannot bring the former set back. An empty set leaves
    // the box switched on but its check box disabled.
    enabledState = true;
    mStash = SmartReference<TextureResourceSet>();
    if (mTracked)
        *mTracked = set;
    refreshChildren();
}

SmartReference<TextureResourceSet> SyncMapBox::getTexture() const
{
    if (mTracked && *mTracked)
        return *mTracked;
    return mStash;
}

void SyncMapBox::onToggle(bool notify)
{
    if (mTracked) {
        // Testing the reference as well makes repeated calls harmless: with set A, switching off
        // moves A to the stash, a second call does nothing, and switching on moves A back.
        if (enabledState && !*mTracked) {
            *mTracked = mStash;
            mStash = SmartReference<TextureResourceSet>();
        } else if (!enabledState && *mTracked) {
            mStash = *mTracked;
            *mTracked = SmartReference<TextureResourceSet>();
        }
    }
    refreshChildren();
    if (notify && onToggled)
        onToggled();
}

void SyncMapBox::setTooltip(const char* textOrKey, bool literal)
{
    Control::setTooltip(textOrKey, literal);
    // Before trackValue there are no children to pass the text to. The two buttons keep their own
    // tooltips.
    if (mImage)
        mImage->setTooltip(textOrKey, literal);
    if (mCheck)
        mCheck->setTooltip(textOrKey, literal);
}

TextureResource* SyncMapBox::firstShown() const
{
    if (!mTracked || !*mTracked)
        return nullptr;
    // Entries can be null and are skipped. The set keeps ownership, so the returned pointer is
    // good only while the set holds the texture.
    for (const SmartReference<TextureResource>& t : (*mTracked)->getEntries())
        if (t)
            return t.get();
    return nullptr;
}

void SyncMapBox::refreshChildren()
{
    TextureResource* first = firstShown();
    if (mImage) {
        if (first)
            mImage->setTexture(SmartReference<TextureResource>(first));
        else
            mImage->setImage(mEmptyTexture);
        // Loaded per box: a texture kept in a static would outlive the device.
        if (mUdimOverlay && !mImage->getImageOverlay())
            mImage->setImageOverlay(GUIDraw::createTexture("textureboxudimoverlay.tga", 0, 1));
    }
    if (mPreview)
        mPreview->setEnabled(first != nullptr && bool(PreviewHook));
    if (mPreviewViewport)
        mPreviewViewport->setEnabled(first != nullptr);
    // Switched off the set is kept aside: the box can still be switched on again.
    if (mCheck)
        mCheck->setEnabled(bool(getTexture()));
}

}  // namespace qorv
