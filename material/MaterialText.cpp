// The material text form: writer and readers.

#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSubroutine.h"

namespace qorv {

namespace {

// Strips spaces and tabs from both ends and nothing else. Text made up of blanks alone gives an
// empty string.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A block header after its keyword: "<slot> = <class>" on one line.
struct Header {
    std::string slotName;
    // Stays empty if the slot is unknown or the line has no equals sign.
    std::string className;
    bool found = false;
    uint32_t slot = 0;
};

// Consumes the rest of the line, which leaves the parser at the block's body. From "SRMerge =
// SRMerge" it takes the left side to find slot 15 and the right side as the class. Without an
// equals sign the whole line is the slot name.
Header readHeader(StringParse& parse)
{
    Header h;
    std::string line;
    parse.readLine(line);
    const size_t eq = line.find('=');
    h.slotName = trim(eq == std::string::npos ? line : line.substr(0, eq));
    h.found = MaterialSubroutine::findSlot(h.slotName.c_str(), h.slot);
    if (h.found && eq != std::string::npos)
        h.className = trim(line.substr(eq + 1));
    return h;
}

// False at the end of the text or on an empty word, which is what ends the reading loops on text
// that is cut short.
bool nextWord(StringParse& parse, std::string& word)
{
    if (parseAtEnd(parse))
        return false;
    parse.readWord(word);
    return !word.empty();
}

// Reads words up to and including the next "@End".
void skipBlock(StringParse& parse)
{
    std::string word;
    // Nesting is not tracked: the first end word closes the block. A whole layer section therefore
    // needs skipLayerSection.
    while (nextWord(parse, word))
        if (word == "@End")
            return;
}

// Skips one layer section: its blocks, then the "@End" that closes it.
void skipLayerSection(StringParse& parse)
{
    std::string word;
    while (nextWord(parse, word)) {
        if (word == "@End")
            return;
        // The inner block's own end word has to be consumed here, or it would be taken for the end
        // of the section and the remaining blocks would spill out to the caller.
        if (word == "@Meta" || word == "@Sub" || word == "@LayerSub")
            skipBlock(parse);
    }
}

}  // namespace

// ---------------------------------------------------------------- writer

void Material::subroutinesToString(StringParse& parse, uint32_t layer, Serializer::Hint hint) const
{
    for (const auto& sub : mSubroutines) {
        if (!sub)
            continue;
        // The word tells base blocks from layer blocks for a human reader; the readers below treat
        // both alike and take the layer from the surrounding section.
        parse << (layer == 0 ? "@Sub " : "@LayerSub ");
        sub->toString(parse, hint, layer);
        parse << "@End\n\n";
    }
}

// Gives the same block that toString would write for this slot, or an empty string if the slot is
// empty or the layer does not exist.
std::string Material::subroutineToString(uint32_t layer, uint32_t slot, Serializer::Hint hint) const
{
    const MaterialSubroutine* sub = getSubroutine(slot);
    if (!sub || layer >= getLayerCount())
        return std::string();
    StringParse parse;
    parse << (layer == 0 ? "@Sub " : "@LayerSub ");
    sub->toString(parse, hint, layer);
    parse << "@End\n\n";
    return parse.str();
}

void Material::layerToString(StringParse& parse, uint32_t layer, Serializer::Hint hint) const
{
    if (layer >= getLayerCount())
        return;
    parse << "@MaterialLayer\n\n";
    // Visibility is written as 1 or 0 because readLayerMetadata extracts it as a bool from the
    // stream.
    parse << "@Meta\n    Name = " << mLayers[layer].name << "\n    Visible = " << (mLayers[layer].visible ? 1 : 0)
          << "\n@End\n\n";
    subroutinesToString(parse, layer, hint);
    parse << "@End\n\n";
}

std::string Material::toString(Serializer::Hint hint) const
{
    // Stored text wins over the live state and ignores the hint. A successful fromString clears
    // it, so later calls write from the subroutines.
    if (!text.empty())
        return text;
    StringParse parse;
    subroutinesToString(parse, 0, hint);
    // The base layer's name only when it was changed (a script can rename it), so that
    // undo and saved scenes keep it while every other material's text stays as it was.
    if (!mLayers.empty() && mLayers[0].name != "Base Material")
        parse << "@Meta\n    Name = " << mLayers[0].name << "\n@End\n\n";
    parse << "@LayerCompositor ";
    mCompositor->toString(parse, hint);
    parse << "@End\n\n";
    // Starts at 1, since the base layer's blocks were written above without a section around them.
    for (uint32_t layer = 1; layer < getLayerCount(); ++layer)
        layerToString(parse, layer, hint);
    return parse.str();
}

// ---------------------------------------------------------------- readers

bool Material::fromString(const char* text)
{
    if (!text)
        return false;
    // The layer list is reset before reading, because populateSubroutinesFromString appends each
    // layer section after the layers already present.
    mCompositor = makeCompositor(LayeringNone);
    resetLayerMetadata();
    if (layerModeCallback)
        layerModeCallback();
    // Loading takes two passes over the text: this one settles which class sits in each slot, and
    // the later one fills in values. Layer sections need all subroutines in place before they are
    // read.
    createSubroutinesFromString(text, CreateMissing | RemoveUnlisted | ReplaceMismatched);
    // A material must have a merge subroutine. When this returns false, the compositor, layer
    // metadata and subroutines have already been replaced.
    if (!mSubroutines[SlotMerge])
        return false;
    this->text.clear();
    // The pass above cleared the slot if the text did not name it. The default goes in before the
    // values are read, so it also gets data for each layer found there.
    if (!mSubroutines[SlotTexture])
        mSubroutines[SlotTexture] = MaterialSubroutine::allocByName({this, SlotTexture}, "SRTextureUv");
    mLayerCapWarned = false;
    populateSubroutinesFromString(text);
    // Runs once for all layers, which is why the layer sections are read with finalize off.
    finalizeSubroutines();
    mCompositor->finalize(getLayerCount());
    mCompositor->matchSettingCount(getLayerCount());
    build();
    if (hasDeformation())
        MaterialEvents::change(this, 1, false);
    relinkAnimator();
    return true;
}

void Material::createSubroutinesFromString(const char* text, uint32_t flags)
{
    if (!text)
        return;
    StringParse parse(text);
    // Marks the slots the text mentions, including those reached through a renamed class, so that
    // RemoveUnlisted can tell them from leftovers.
    bool named[16] = {};
    std::string word;
    while (nextWord(parse, word)) {
        // All other words are passed over, section markers included, so blocks inside layer
        // sections also create their subroutines.
        if (word != "@Sub" && word != "@LayerSub")
            continue;
        const Header h = readHeader(parse);
        uint32_t blockSlot = 0;
        if (h.found) {
            blockSlot = h.slot;
            // One header can yield two subroutines: SRSurfaceParallaxMap fills slot 0 and slot 1.
            for (const auto& [init, className] :
                 MaterialSubroutine::remapSlotAndNameForBackwardsCompatibility({this, h.slot}, h.className.c_str())) {
                const uint32_t slot = init.slot;
                MaterialSubroutine* current = mSubroutines[slot].get();
                if (current && current->getClassName() != className && (flags & ReplaceMismatched)) {
                    SmartReference<MaterialSubroutine> fresh =
                        MaterialSubroutine::allocByName({this, slot}, className.c_str());
                    // Values are carried over from the old class to its replacement. If the class
                    // cannot be made there is nothing to copy into, and the slot ends up empty.
                    if (fresh)
                        fresh->copyFields(*current);
                    mSubroutines[slot] = fresh;
                } else if (!current && (flags & CreateMissing)) {
                    mSubroutines[slot] = MaterialSubroutine::allocByName({this, slot}, className.c_str());
                }
                named[slot] = true;
            }
        }
        const std::string& last = h.found ? h.className : h.slotName;
        if (!mSubroutines[blockSlot] && !last.empty())
            Log::warning("Unknown token '%s' found in Material file while creating subroutines", last.c_str());
    }
    if (flags & RemoveUnlisted)
        for (uint32_t slot = 0; slot < 16; ++slot)
            if (!named[slot])
                mSubroutines[slot] = nullptr;
}

void Material::populateSubroutinesFromString(const char* text)
{
    if (!text)
        return;
    StringParse parse(text);
    std::string word;
    while (nextWord(parse, word)) {
        if (word == "@Sub" || word == "@LayerSub") {
            readSubroutine(parse, 0, false);
        } else if (word == "@MaterialLayer") {
            if (getLayerCount() >= kMaxLayers) {
                if (!mLayerCapWarned)
                    Log::warning("Material has more than %u layers; the rest are skipped", kMaxLayers);
                mLayerCapWarned = true;
                // The whole section must be skipped. Otherwise this loop would meet its blocks
                // next and read them into layer 0.
                skipLayerSection(parse);
                continue;
            }
            // Taken before the push, so it is the index of the new layer: 1 when just the base
            // exists.
            const uint32_t index = getLayerCount();
            mLayers.push_back({"Unnamed New Layer", true});
            // Each subroutine needs data for the new layer before the section's blocks can be read
            // into it.
            for (const auto& sub : mSubroutines)
                if (sub)
                    sub->addLayer(index);
            // With flags at 0 no subroutine is created, and blocks for empty slots are skipped
            // without a warning.
            parseLayerFromString(parse, index, 0, false);
            if (layerAddedCallback)
                layerAddedCallback(index);
        } else if (word == "@LayerCompositor") {
            readLayerCompositor(parse);
        } else if (word == "@Meta" && !mLayers.empty()) {
            // The renamed base's name; the base stays visible whatever the block says.
            const bool visible = mLayers[0].visible;
            readLayerMetadata(parse, 0);
            mLayers[0].visible = visible;
        }
    }
    // Waits until all layers exist, so that layers added during this pass are reached as well.
    broadcastTextureMode();
}

// Reads one block into the given layer. For a block whose slot is empty, skipMissing chooses
// between passing over it silently and logging a warning.
void Material::readSubroutine(StringParse& parse, uint32_t layer, bool skipMissing)
{
    const Header h = readHeader(parse);
    if (!h.found)
        return;
    const auto pairs =
        MaterialSubroutine::remapSlotAndNameForBackwardsCompatibility({this, h.slot}, h.className.c_str());
    const std::streampos start = parse.tellg();
    for (const auto& [init, className] : pairs) {
        // A renamed class can feed two subroutines from one body, so each starts again at the same
        // spot. The clear comes first because seeking has no effect on a stream left in a failed
        // state.
        parse.clear();
        parse.seekg(start);
        if (MaterialSubroutine* sub = mSubroutines[init.slot].get())
            sub->fromString(parse, layer);
        else if (skipMissing)
            skipBlock(parse);
        else
            Log::warning("Unknown token '%s' found in Material file while populating subroutines",
                         h.className.c_str());
    }
}

void Material::readLayerCompositor(StringParse& parse)
{
    std::string word;
    nextWord(parse, word);
    static const std::pair<const char*, MaterialLayeringMode> modes[] = {
        {"VertexColor", LayeringVertexColor}, {"Height", LayeringHeight}, {"None", LayeringNone}, {"Mask", LayeringMask}};
    bool known = false;
    for (const auto& [w, mode] : modes) {
        if (word == w) {
            mCompositor = makeCompositor(mode);
            known = true;
        }
    }
    // An unknown mode keeps the current compositor, which then reads the block below.
    if (!known && !word.empty())
        Log::warning("Unknown token '%s' found in Material file while reading compositor data", word.c_str());
    mCompositor->fromString(parse);
}

void Material::readLayerMetadata(StringParse& parse, uint32_t layer)
{
    std::string name;
    while (!parseAtEnd(parse)) {
        parse.readLine(name, '=');
        if (name == "@End")
            return;
        if (name.empty())
            continue;
        if (name == "Name") {
            std::string value;
            parse.readLine(value);
            // The value is read before this check, so the stream moves past it even when the layer
            // does not exist.
            if (layer < mLayers.size())
                mLayers[layer].name = value;
        } else if (name == "Visible") {
            bool visible = true;
            // A value that does not parse ends the reading and leaves the layer's visibility as it
            // was.
            if (!(parse >> visible))
                return;
            if (layer < mLayers.size())
                mLayers[layer].visible = visible;
        } else {
            Log::warning("Unknown token '%s' found in Material file while populating metadata", name.c_str());
        }
    }
}

void Material::parseLayerFromString(StringParse& parse, uint32_t layer, uint32_t flags, bool finalize)
{
    if (flags) {
        // The creation pass goes over the complete text with a parser of its own, not just the
        // part still unread. Reading then resumes from the position saved here.
        const std::streampos here = parse.tellg();
        createSubroutinesFromString(parse.str().c_str(), flags);
        parse.clear();
        parse.seekg(here);
    }
    std::string word;
    while (nextWord(parse, word)) {
        if (word == "@End")
            break;
        if (word == "@Meta") {
            if (layer != 0)
                readLayerMetadata(parse, layer);
            else
                skipBlock(parse);
        } else if (word == "@Sub" || word == "@LayerSub") {
            // If creation was asked for and the slot is still empty, that deserves a warning.
            // Without that flag an empty slot is an ordinary case.
            readSubroutine(parse, layer, !(flags & CreateMissing));
        }
    }
    if (finalize)
        finalizeSubroutines();
    relinkAnimator();
    MaterialEvents::change(this, 0, true);
}

void Material::subroutineFromString(const char* text, uint32_t layer, uint32_t flags)
{
    if (!text || layer >= getLayerCount())
        return;
    StringParse parse(text);
    // The text may be a bare block with no section around it; the loop then stops at the end of
    // the text.
    parseLayerFromString(parse, layer, flags, true);
    build();
    if (hasDeformation())
        MaterialEvents::change(this, 1, false);
    relinkAnimator();
}

// Accepts what layerToString writes: the leading section word matches no branch of the loop and is
// passed over. It does not call build().
void Material::layerFromString(StringParse& parse, uint32_t layer, uint32_t flags)
{
    if (layer >= getLayerCount())
        return;
    parseLayerFromString(parse, layer, flags, true);
    // The name is read after parsing, since the section's metadata may just have changed it.
    animator.materialLayerRenamed(layer, mLayers[layer].name);
}

void Material::finalizeSubroutines()
{
    for (uint32_t layer = 0; layer < getLayerCount(); ++layer)
        for (const auto& sub : mSubroutines)
            if (sub)
                sub->finalizeFields(layer);
}

}  // namespace qorv
