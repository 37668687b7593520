/*
 * Remaps a channel of the layers below through a colour gradient and an alpha gradient, on the
 * GPU, and supplies the panel that edits both. setupTile() declares a render pass for a tile and
 * render() draws it later, with look-up textures that getLookUpTexture() caches by gradient hash.
 * getHash() chains both gradients into the layer's hash, so an edited stop changes it. The panel
 * keeps raw control pointers per channel in controls, and each handler searches them for its
 * sender to learn which channel to edit. Selecting a handle binds the edit boxes to a stop, so
 * code that replaces or removes stops must run the select handler again.
 */
#include "effects/EffectGradientMap.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/GradientLookUpTexture.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GradientSlider.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cstdio>

namespace qorv {

// What render() needs once the graph executes the pass. Configuration and handles are held by
// value because the pass runs after setupTile() has returned and its locals are gone.
struct EffectGradientMapPayload : RenderPassPayload {
    EffectGradientMapPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

namespace {

constexpr uint32_t kGradMapChannelNormal = 1;
constexpr uint32_t kGradMapChannelAnisotropicDir = 16;

// Resets the stops first and then overrides the result: the grey flag is forced on and the first
// stop becomes 1 in all four components. Done the other way round, the reset would replace the
// white stop again.
void gradMapDefaultAlpha(GradientData& alpha)
{
    alpha.resetDefaultColors();
    alpha.grayscale = true;
    if (GradientData::GradientColor* first = alpha.getColor(0))
        first->color[0] = first->color[1] = first->color[2] = first->color[3] = 1.0f;
}

} // namespace

EffectGradientMap::EffectGradientMap()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectgradientmap.frag")
{
    // The two bits start cleared, and while they stay cleared write() skips the gradients of these
    // channels.
    channelMask.set(int32_t(kGradMapChannelNormal), false);
    channelMask.set(int32_t(kGradMapChannelAnisotropicDir), false);
    // Runs for the two masked-out channels as well, so every slot of both arrays holds usable
    // stops if its bit is set later.
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        resetChannelGradients(c);
    // The member initializer leaves these false; filling them here makes each drawer open the
    // first time its panel is built.
    drawerOpen.fill(true);
    pyVars.trackValue("color", &colorGradients);
    pyVars.trackValue("alpha", &alphaGradients);
}

uint32_t EffectGradientMap::getType() const { return effectTypeCode("GRMP"); }

void EffectGradientMap::resetChannelGradients(uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    // The flag is saved around the reset so that a channel already turned grey stays grey when the
    // user asks for default handles. The alpha gradient needs no such care, as its helper always
    // sets the flag.
    const bool grey = colorGradients[channel].grayscale;
    colorGradients[channel].resetDefaultColors();
    colorGradients[channel].grayscale = grey;
    gradMapDefaultAlpha(alphaGradients[channel]);
}

void EffectGradientMap::convertChannelGradients(uint32_t channel, bool singleComponent)
{
    if (channel >= kEffectChannels)
        return;
    // Luminance, as the generators' ramps turn grey: a mean of the three would make
    // a pure blue stop as bright as a pure green one.
    GradientData& g = colorGradients[channel];
    if (singleComponent)
        g.rgbToGrayscale();
    else
        g.grayscaleToRGB();
    // Written after the conversion, so the flag matches the stops whichever branch ran.
    // placeChannelGradientPanel() compares this flag with the project's setting to decide whether
    // a conversion is due.
    g.grayscale = singleComponent;
}

const SmartReference<TextureResource>& EffectGradientMap::getLookUpTexture(uint32_t channel, bool alpha,
                                                                             bool srgb) const
{
    // An empty reference with static lifetime, since the function returns by reference and needs
    // something that outlives the call for an out-of-range channel.
    static const SmartReference<TextureResource> none;
    if (channel >= kEffectChannels)
        return none;
    const GradientData& g = alpha ? alphaGradients[channel] : colorGradients[channel];
    // Four slots per channel: colour or alpha, each blended as sRGB or linear. For example, the
    // linear alpha table of channel 2 is mLookUps[2][1][0]. Separate slots let a caller hold the
    // colour and the alpha reference together, because fetching one never overwrites the other.
    LookUp& entry = mLookUps[channel][alpha ? 1 : 0][srgb ? 1 : 0];
    // The ramp's table key: its stored hash leaves out the interpolation modes.
    g.validateCurrentTexture();
    // Must be read after validateCurrentTexture(), which brings the stored hash up to date; read
    // earlier, an edited gradient could still match its old table.
    const uint64_t h = g.textureHash;
    // A null texture also counts as stale, so a build that failed is tried again on the next call
    // even though its hash was already recorded.
    if (!entry.texture || entry.hash != h) {
        entry.hash = h;
        entry.texture = gradientLookUpTexture(g, srgb);
    }
    return entry.texture;
}

GraphRender::Handle EffectGradientMap::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                 const PaintingTile& tile, uint32_t channel,
                                                 const LayerBlendStage& stage) const
{
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!input)
        return GraphRender::Handle();
    // Without a graph there is nowhere to declare a pass, so the layers below go through
    // unchanged.
    if (!getProject() || !context.mRenderGraph)
        return input;
    const ChannelFormat format = context.requestFormat(channel);
    LayerRenderConfig config(channel, format, tile, getUID());
    // The stage has to be in the configuration before the library is asked for a shader. The same
    // configuration is copied into the payload, so render() makes its own lookup with this stage
    // too.
    config.blendStage = stage;
    // A pass is declared only once a shader is available; otherwise the base class handles the
    // tile, as it does for a channel that is not relevant. Testing this before declareAttachment()
    // avoids an output that no pass would write.
    if (!mLibrary.get(config, true))
        return Effect::setupTile(context, input, tile, channel, stage);
    GraphRender::Handle output = declareAttachment(context, config);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    // Declaring the input and the output tells the graph to run this pass after the one that
    // produces the input and before those that read the result.
    pass->addInput(input);
    pass->addOutput(output);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(
            new RenderMethodFunction<EffectGradientMap, GraphRender, EffectGradientMapPayload>(
                this, &EffectGradientMap::render)),
        SmartReference<EffectGradientMapPayload>(new EffectGradientMapPayload(config, input, output)));
    return output;
}

void EffectGradientMap::render(const GraphRender* context, const EffectGradientMapPayload* payload) const
{
    // The input handle existed at declaration, but its texture is looked up only now, when the
    // pass executes, so it is tested here.
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    const uint32_t c = payload->config.channel;
    const LayerProject* project = getProject();
    if (c >= kEffectChannels || !project)
        return;
    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mLibrary.get(payload->config, true);
    if (!shader || !shader->finalize())
        return;
    // One flag picks the table variant and also feeds uGradientSRGB below. Keep the two in step,
    // or the shader would read a table blended in the other space.
    const bool srgb = project->getFinalChannelFormat(int32_t(c)).srgb;
    // Both references point into the cache and stay valid together because they name different
    // slots. An edited gradient is rebuilt at this point, during drawing, if nothing has asked for
    // its table since the edit.
    const SmartReference<TextureResource>& colorTable = getLookUpTexture(c, false, srgb);
    const SmartReference<TextureResource>& alphaTable = getLookUpTexture(c, true, srgb);
    if (!colorTable || !alphaTable)
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->input->getTexture());
    rux::Render::setParam1i(RUX_PARAM("uGradientSRGB"), srgb ? 1 : 0);
    // Read from the project at draw time rather than from the gradient's own flag: it tells the
    // shader whether the input level is the channel's value or a luma of its colour.
    rux::Render::setParam1i(RUX_PARAM("uGradientGrey"), project->channelIsGrayscale(int32_t(c)) ? 1 : 0);
    rux::Render::setParamTex(RUX_PARAM("uColorGradient"), &colorTable->getTexture());
    rux::Render::setParamTex(RUX_PARAM("uAlphaGradient"), &alphaTable->getTexture());
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
}

uint64_t EffectGradientMap::getHash(uint32_t channel, const UDIMTile& tile) const
{
    uint64_t h = Effect::getHash(channel, tile);
    if (channel >= kEffectChannels)
        return h;
    // The colour hash seeds the alpha hash, so the order matters: swapping the two gradients gives
    // a different result. A channel past the arrays keeps the plain base hash.
    h = colorGradients[channel].getHash(h);
    return alphaGradients[channel].getHash(h);
}

void EffectGradientMap::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        WriteBlock block("EfGRMP", serializer);
        block.write("chanmax", kEffectChannels);
        block.write("selchan", channelMask.word());
        // The block is closed before any gradient is written; the gradients follow it as blocks of
        // their own, and read() relies on that order.
        block.commit();
    }
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // A channel outside the mask leaves nothing in the stream, so gradients edited while its
        // bit was cleared are not saved. read() takes the saved mask to know which channels to
        // expect.
        if (!channelMask.has(int32_t(c)))
            continue;
        colorGradients[c].write(serializer);
        alphaGradients[c].write(serializer);
    }
}

void EffectGradientMap::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (!serializer.nextBlockIs("EfGRMP"))
        return;
    // The defaults cover missing fields. With no "chanmax" the count stays 0 and no gradient is
    // read; with no "selchan" the 24 set bits select every channel below the count.
    uint32_t count = 0;
    uint32_t selected = 0xFFFFFFu;
    {
        ReadBlock block("EfGRMP", serializer);
        if (!block.found())
            return;
        block.read("chanmax", &count);
        block.read("selchan", &selected);
    }
    // Walks the channels in the same ascending order as write(). With chanmax 24 and selchan 0x5,
    // channels 0 and 2 are read, colour before alpha, and the others keep the gradients they have.
    for (uint32_t c = 0; c < count && c < kEffectChannels; ++c) {
        if (!(selected & (1u << c)))
            continue;
        colorGradients[c].read(serializer);
        alphaGradients[c].read(serializer);
        // Stored alpha ramps are grey whatever the file says.
        alphaGradients[c].grayscale = true;
    }
}

void EffectGradientMap::placeGUI(AutoWindow* panel, uint32_t channels)
{
    // Clears the pointers of the previous panel first, even when no new panel is given, so no
    // handler compares its sender with controls that may be gone. It also resets the weight flags.
    controls.fill(GradientControls());
    if (!panel)
        return;
    for (int32_t c : ChannelBitmask(channels).ordered())
        placeChannelGradientPanel(panel, uint32_t(c));
    panel->arrangeElements();
}

void EffectGradientMap::placeChannelGradientPanel(AutoWindow* panel, uint32_t c)
{
    if (!panel || c >= kEffectChannels)
        return;
    char title[128];
    std::snprintf(title, sizeof(title), "%s Settings - %s", getLayerBaseName().c_str(), getChannelName(int32_t(c)));
    SmartReference<AutoWindow> window(new AutoWindow());
    window->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(window, false);
    drawer->setOpen(drawerOpen[c]);
    // Captures the channel by value, as the callback outlives this call. The stored state is what
    // setOpen() receives when the panel is next built.
    drawer->callback = [this, c](Control* sender) {
        if (auto* d = dynamic_cast<Drawer*>(sender))
            drawerOpen[c] = d->getOpen();
    };
    panel->addElement(drawer);
    panel->addReturn();

    // A reference into the member array: the assignments below are what the handlers later search.
    // The sliders, pickers and boxes must all be entered here before the select handlers are
    // called at the end.
    GradientControls& k = controls[c];
    const auto deleteButton = [](const char* tooltip) {
        SmartReference<Button> button(new Button());
        button->setIcon(GUIDraw::createIcon("deletegradienthandle.tga").get());
        button->setTooltip(tooltip, false);
        return button;
    };

    SmartReference<GradientSlider> colorSlider(new GradientSlider(colorGradients[c], nullptr));
    colorSlider->selectCallback = [this](Control* sender) { onSelectColorHandle(sender); };
    colorSlider->selectWeightCallback = [this](Control* sender) { onSelectColorWeightHandle(sender); };
    k.colorSlider = colorSlider.get();
    window->addElement(colorSlider);
    window->addReturn();
    SmartReference<ColorPicker> colorPicker(new ColorPicker(getChannelName(int32_t(c))));
    k.colorPicker = colorPicker.get();
    SmartReference<TextBox> colorPosition(new TextBox());
    k.colorPosition = colorPosition.get();
    colorPicker->onChange = [this](Control* sender) { onUpdateColorPreview(sender); };
    // The picker and the position box share one handler, which tells them apart by the sender,
    // because only the box can be editing a weight.
    colorPosition->changeCallback = [this](Control* sender) { onUpdateColorPreview(sender); };
    SmartReference<Button> deleteColor = deleteButton("painteffect_gradientmap_delete_color_handle");
    deleteColor->callback = [this](Control* sender) { onDeleteColorHandle(sender); };
    k.deleteColor = deleteColor.get();
    window->addElement(colorPicker);
    window->addStretchSpace();
    window->addElement(colorPosition);
    window->addStretchSpace();
    window->addElement(deleteColor);
    window->addReturn();

    SmartReference<GradientSlider> alphaSlider(new GradientSlider(alphaGradients[c], nullptr));
    alphaSlider->alphaGradient = true;
    alphaSlider->selectCallback = [this](Control* sender) { onSelectAlphaHandle(sender); };
    alphaSlider->selectWeightCallback = [this](Control* sender) { onSelectAlphaWeightHandle(sender); };
    k.alphaSlider = alphaSlider.get();
    window->addElement(alphaSlider);
    window->addReturn();
    SmartReference<ColorPicker> alphaPicker(new ColorPicker("Gradient Alpha"));
    alphaPicker->setGrayscale(true);
    k.alphaPicker = alphaPicker.get();
    SmartReference<TextBox> alphaPosition(new TextBox());
    k.alphaPosition = alphaPosition.get();
    alphaPicker->onChange = [this](Control* sender) { onUpdateAlphaPreview(sender); };
    alphaPosition->changeCallback = [this](Control* sender) { onUpdateAlphaPreview(sender); };
    SmartReference<Button> deleteAlpha = deleteButton("painteffect_gradientmap_delete_alpha_handle");
    deleteAlpha->callback = [this](Control* sender) { onDeleteAlphaHandle(sender); };
    k.deleteAlpha = deleteAlpha.get();
    window->addElement(alphaPicker);
    window->addStretchSpace();
    window->addElement(alphaPosition);
    window->addStretchSpace();
    window->addElement(deleteAlpha);
    window->addReturn(2);

    SmartReference<Button> normalize(new Button("Normalize Handles"));
    normalize->setTooltip("painteffect_gradientmap_normalize_handles", false);
    normalize->callback = [this](Control* sender) { onNormalizeHandles(sender); };
    k.normalize = normalize.get();
    SmartReference<Button> makeDefault(new Button("Reset Default Handles"));
    makeDefault->setTooltip("painteffect_gradientmap_reset_default_gradient", false);
    makeDefault->callback = [this](Control* sender) { onMakeDefaultHandles(sender); };
    k.makeDefault = makeDefault.get();
    window->addElement(normalize);
    window->addStretchSpace();
    window->addElement(makeDefault);
    window->addReturn();

    // The colour gradient follows whether the project keeps the channel grey.
    const LayerProject* project = getProject();
    // With no project to ask, a channel that cannot hold colour is treated as grey.
    const bool grey = project ? project->channelIsGrayscale(int32_t(c)) : !channelSupportsColor(int32_t(c));
    // Converts only on a mismatch, so reopening the panel leaves matching stops untouched. It
    // happens before a stop is selected and bound below, so the picker is bound to the converted
    // colour.
    if (colorGradients[c].grayscale != grey)
        convertChannelGradients(c, grey);
    colorPicker->setGrayscale(grey);
    colorSlider->displayGrayscale(grey, !channelIsPerceptualColor(int32_t(c)));

    window->arrangeElements();
    panel->arrangeElements();
    unsigned index = 0;
    // Binding does nothing without a selected stop, so the first one is chosen when a gradient has
    // none; an existing selection is kept across panel rebuilds.
    if (!colorGradients[c].getSelectedColor(index, false))
        colorGradients[c].selectColor(0);
    if (!alphaGradients[c].getSelectedColor(index, false))
        alphaGradients[c].selectColor(0);
    // Called directly with the slider as sender, just as a click would do it, to bind the picker
    // and the position box before the user touches anything.
    onSelectColorHandle(k.colorSlider);
    onSelectAlphaHandle(k.alphaSlider);
    colorSlider->refreshHandles();
    alphaSlider->refreshHandles();
}

namespace {

// Binds a picker and a position box to the gradient's selected handle.
void gradMapBindSelected(GradientData& g, ColorPicker* picker, TextBox* position, const char* pickerTip,
                         const char* positionTip)
{
    unsigned index = 0;
    GradientData::GradientColor* selected = g.getSelectedColor(index, false);
    // With no stop selected the controls keep whatever they were bound to before.
    if (!selected || !picker || !position)
        return;
    position->setTooltip(positionTip, false);
    position->trackValue(selected->position);
    picker->setTooltip(pickerTip, false);
    picker->trackColor(selected->color);
}

// Binds the position box to the weight that follows the selected stop.
bool gradMapBindSelectedWeight(GradientData& g, TextBox* position, const char* positionTip)
{
    unsigned index = 0;
    if (!position || !g.getSelectedColor(index, false))
        return false;
    // The weight between two stops is stored on the later one. With stop 1 of stops 0 to 2
    // selected, the box edits the weight of stop 2; with stop 2 selected there is no next stop and
    // the caller's flag stays as it was.
    GradientData::GradientColor* next = g.getColor(index + 1);
    if (!next)
        return false;
    position->setTooltip(positionTip, false);
    position->trackValue(next->weightPosition);
    return true;
}

// After a picker or position edit: the handle stays valid and the tables follow. A
// typed weight first sets its fraction, which the slider's check would otherwise
// restore the weight from.
void gradMapRefreshPreview(GradientData& g, GradientSlider* slider, bool typedWeight)
{
    unsigned index = 0;
    // The index is that of the selected stop, so index + 1 names the stop holding the edited
    // weight, the same one gradMapBindSelectedWeight() bound. This must come before
    // validateSelectedHandle() or the typed value would be lost.
    if (typedWeight && g.getSelectedColor(index, false))
        g.validateColorChange(index + 1, true);
    if (slider)
        slider->validateSelectedHandle();
    // Follows both corrections, so the hash and the preview drawn next are taken from the final
    // stop positions.
    g.validateCurrentTexture();
    if (slider)
        slider->refreshImageBox();
}

} // namespace

int32_t EffectGradientMap::onSelectColorWeightHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // The null test matters: channels without a panel hold null pointers, and a null sender
        // would otherwise match the first of them. The other handlers guard their search in the
        // same way.
        if (sender && controls[c].colorSlider == sender) {
            // The flag is raised only when the box was really bound to a weight, since
            // onUpdateColorPreview() uses it to decide how to treat a typed number.
            if (gradMapBindSelectedWeight(colorGradients[c], controls[c].colorPosition, "gradientslider_color_position"))
                controls[c].colorWeightBound = true;
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onSelectColorWeightHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onSelectAlphaWeightHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].alphaSlider == sender) {
            if (gradMapBindSelectedWeight(alphaGradients[c], controls[c].alphaPosition, "gradientslider_alpha_position"))
                controls[c].alphaWeightBound = true;
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onSelectAlphaWeightHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onUpdateColorPreview(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        const GradientControls& k = controls[c];
        if (sender && (k.colorPicker == sender || k.colorPosition == sender)) {
            // A colour picked while a weight is bound still belongs to the selected stop, so the
            // weight path needs both the flag and the position box as sender.
            gradMapRefreshPreview(colorGradients[c], k.colorSlider, k.colorWeightBound && sender == k.colorPosition);
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onUpdateColorPreview - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onUpdateAlphaPreview(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        const GradientControls& k = controls[c];
        if (sender && (k.alphaPicker == sender || k.alphaPosition == sender)) {
            gradMapRefreshPreview(alphaGradients[c], k.alphaSlider, k.alphaWeightBound && sender == k.alphaPosition);
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onUpdateAlphaPreview - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onSelectColorHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].colorSlider == sender) {
            gradMapBindSelected(colorGradients[c], controls[c].colorPicker, controls[c].colorPosition,
                                "gradientslider_edit_color_handle", "gradientslider_color_position");
            // The box shows the stop's own position again, so a number typed from now on must not
            // be taken for a weight.
            controls[c].colorWeightBound = false;
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onSelectColorHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onSelectAlphaHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].alphaSlider == sender) {
            gradMapBindSelected(alphaGradients[c], controls[c].alphaPicker, controls[c].alphaPosition,
                                "gradientslider_edit_alpha_handle", "gradientslider_alpha_position");
            // Same rule as for the colour gradient; the two flags are separate because each
            // gradient has its own position box.
            controls[c].alphaWeightBound = false;
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onSelectAlphaHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onDeleteColorHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].deleteColor == sender) {
            // The picker and box were bound to the stop being deleted. The handles are therefore
            // refreshed and the select handler run again, which binds them to whichever stop is
            // now selected and clears the weight flag.
            colorGradients[c].deleteSelectedColor();
            if (controls[c].colorSlider) {
                controls[c].colorSlider->refreshHandles();
                onSelectColorHandle(controls[c].colorSlider);
            }
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onDeleteColorHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onDeleteAlphaHandle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].deleteAlpha == sender) {
            alphaGradients[c].deleteSelectedColor();
            if (controls[c].alphaSlider) {
                controls[c].alphaSlider->refreshHandles();
                onSelectAlphaHandle(controls[c].alphaSlider);
            }
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onDeleteAlphaHandle - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onNormalizeHandles(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].normalize == sender) {
            // One button serves the channel's colour and alpha gradients together, so both are
            // respaced and both sliders redrawn.
            colorGradients[c].normalizeColorSpacing();
            alphaGradients[c].normalizeColorSpacing();
            if (controls[c].colorSlider)
                controls[c].colorSlider->refreshImageBox();
            if (controls[c].alphaSlider)
                controls[c].alphaSlider->refreshImageBox();
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onNormalizeHandles - bad UI state");
    return -1;
}

int32_t EffectGradientMap::onMakeDefaultHandles(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && controls[c].makeDefault == sender) {
            // Replaces the stops of both gradients, so both sliders need fresh handles and both
            // sets of edit controls must be bound anew. The colour gradient's grey flag survives,
            // so the picker's grey setting still fits.
            resetChannelGradients(c);
            if (controls[c].colorSlider) {
                controls[c].colorSlider->refreshHandles();
                onSelectColorHandle(controls[c].colorSlider);
            }
            if (controls[c].alphaSlider) {
                controls[c].alphaSlider->refreshHandles();
                onSelectAlphaHandle(controls[c].alphaSlider);
            }
            return int32_t(c);
        }
    }
    Log::warning("EffectGradientMap::onMakeDefaultHandles - bad UI state");
    return -1;
}

} // namespace qorv
