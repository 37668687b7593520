/*
 * Keeps material fields in order and connects their callbacks to the container's own three
 * notices. A field's callback carries the container's address as user data, so a change runs
 * through a static handler back to the container and on to its owner; moving a container therefore
 * has to redirect those addresses. The typed getters and setters all go through the lookup by name
 * and type. LinkChannelFieldToTextureField swaps the handlers of one enum field, and so has to run
 * after that field was added.
 */
#include "material/MaterialFieldContainer.h"

#include "gui/AutoWindow.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"

#include <algorithm>
#include <cstring>

namespace qorv {

// Empty until set. The link closures test it on each call, so it may be assigned after the links
// are made.
Function<void(MatFieldTextureBase*, int)> gSetPreviewChannel;

MaterialFieldContainer::MaterialFieldContainer(MaterialFieldContainer&& other) noexcept
    : onChange(std::move(other.onChange)),
      onPreviewChange(std::move(other.onPreviewChange)),
      onFinalize(std::move(other.onFinalize)),
      mFields(std::move(other.mFields))
{
    // Leaves the source with no fields, so that only this container holds the moved list when
    // rebind redirects the callbacks.
    other.mFields.clear();
    rebind();
}

MaterialFieldContainer& MaterialFieldContainer::operator=(MaterialFieldContainer&& other) noexcept
{
    // Without this test a self-assignment would reach the clear below and lose the fields.
    if (this != &other) {
        onChange = std::move(other.onChange);
        onPreviewChange = std::move(other.onPreviewChange);
        onFinalize = std::move(other.onFinalize);
        mFields = std::move(other.mFields);
        other.mFields.clear();
        rebind();
    }
    return *this;
}

void MaterialFieldContainer::rebind()
{
    // Callbacks that point at the old address now point here.
    for (const auto& field : mFields) {
        // Comparing the function tells whether the container's own handler is still installed. A
        // callback with another function has been replaced since the field was added, and its user
        // data may mean something else, so it is left alone.
        if (field->onChange.function == &onFieldChange)
            field->onChange.userData = this;
        if (field->onPreviewChange.function == &onFieldPreviewChange)
            field->onPreviewChange.userData = this;
        if (field->onFinalize.function == &onFieldFinalize)
            field->onFinalize.userData = this;
    }
}

void MaterialFieldContainer::add(const SmartReference<MatField>& field, bool newLine, bool hideLabel, bool animatable,
                                 bool stretchAfter, bool layered,
                                 const Function<std::string(const std::string&)>& displayName)
{
    // The current count as index means insertion at the end.
    addAtIndex(field, mFields.size(), newLine, hideLabel, animatable, stretchAfter, layered, displayName);
}

void MaterialFieldContainer::addAtIndex(const SmartReference<MatField>& field, size_t index, bool newLine,
                                        bool hideLabel, bool animatable, bool stretchAfter, bool layered,
                                        const Function<std::string(const std::string&)>& displayName)
{
    if (!field)
        return;
    field->newLine = newLine;
    field->hideLabel = hideLabel;
    field->animatable = animatable;
    field->stretchAfter = stretchAfter;
    field->layered = layered;
    // An empty function keeps the display name function the field already has.
    if (displayName)
        field->displayName = displayName;
    // Overwrites whatever callbacks the field had. Handlers meant to replace these must be
    // installed after the field is added, and adding the field to a second container takes its
    // notices away from the first.
    field->onChange = ControlCallback(&onFieldChange, this);
    field->onPreviewChange = ControlCallback(&onFieldPreviewChange, this);
    field->onFinalize = ControlCallback(&onFieldFinalize, this);
    // Keeps the iterator below within the vector: with 3 fields an index of 9 becomes 3, which
    // appends.
    index = std::min(index, mFields.size());
    mFields.insert(mFields.begin() + std::ptrdiff_t(index), field);
}

void MaterialFieldContainer::onFieldChange(Control*, void* container)
{
    // The user data must be a MaterialFieldContainer pointer, as addAtIndex and rebind store it;
    // the cast cannot check this.
    auto* self = static_cast<MaterialFieldContainer*>(container);
    if (self->onChange)
        self->onChange();
}

void MaterialFieldContainer::onFieldPreviewChange(Control*, void* container)
{
    auto* self = static_cast<MaterialFieldContainer*>(container);
    if (self->onPreviewChange)
        self->onPreviewChange();
}

void MaterialFieldContainer::onFieldFinalize(Control*, void* container)
{
    auto* self = static_cast<MaterialFieldContainer*>(container);
    if (self->onFinalize)
        self->onFinalize();
}

MatField* MaterialFieldContainer::get(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& field : mFields)
        if (field->name == name)
            return field.get();
    return nullptr;
}

MatField* MaterialFieldContainer::get(const char* name, uint32_t type) const
{
    MatField* field = get(name);
    // The type is tested only on the first field with that name. With a float "Tint" ahead of a
    // color "Tint", asking for the color gives null, so names should be unique within a container
    // even across types.
    return field && field->getType() == type ? field : nullptr;
}

MatField* MaterialFieldContainer::get(size_t index, uint32_t type) const
{
    MatField* field = get(index);
    return field && field->getType() == type ? field : nullptr;
}

void MaterialFieldContainer::remove(size_t index)
{
    if (index < mFields.size())
        mFields.erase(mFields.begin() + std::ptrdiff_t(index));
}

void MaterialFieldContainer::toString(StringParse& parse, Serializer::Hint hint) const
{
    // The order of the list is the order of the text, so inserting at another index changes what
    // is written.
    for (const auto& field : mFields)
        field->write(parse, hint);
}

void MaterialFieldContainer::placeFieldsGUI(AutoWindow* window, bool all) const
{
    for (const auto& field : mFields)
        if (all || field->layered)
            field->placeGUI(window);
}

void MaterialFieldContainer::copy(const MaterialFieldContainer& other)
{
    // Sources that were matched by name, so the fallback after the loop does not hand the same
    // texture set out again. Example: the targets are sets "Base" and "Detail", the sources sets
    // "Detail" and "Albedo". "Detail" copies "Detail"; "Base" is the first set and found no match,
    // so it takes "Albedo", the first unused one.
    std::vector<const MatField*> used;
    MatField* firstSet = nullptr;
    bool firstSetMatched = false;
    for (const auto& t : mFields) {
        if (!firstSet && t->getType() == MatField::kTextures)
            firstSet = t.get();
        for (const auto& s : other.mFields) {
            if (s->getType() == t->getType() && s->name == t->name) {
                t->copyFrom(s.get());
                used.push_back(s.get());
                if (t.get() == firstSet)
                    firstSetMatched = true;
                // With duplicate names in the source the first one wins, as in the lookups by
                // name.
                break;
            }
        }
    }
    // Only the first texture set of the target gets this fallback. A later set without a match
    // keeps its value, and so does the first one when the source has no unused set left.
    if (firstSet && !firstSetMatched) {
        for (const auto& s : other.mFields) {
            if (s->getType() == MatField::kTextures &&
                std::find(used.begin(), used.end(), s.get()) == used.end()) {
                firstSet->copyFrom(s.get());
                break;
            }
        }
    }
}

size_t MaterialFieldContainer::trackTextureFields(const std::vector<const MaterialFieldContainer*>& others) const
{
    size_t shared = 0;
    for (const auto& f : mFields) {
        const uint32_t type = f->getType();
        // The type codes let through here are what makes the casts to MatFieldTextureBase below
        // valid.
        if (type != MatField::kTexture && type != MatField::kTextures)
            continue;
        std::vector<MatFieldTextureBase*> same;
        for (const MaterialFieldContainer* other : others) {
            if (!other || other == this)
                continue;
            auto* match = static_cast<MatFieldTextureBase*>(other->get(f->name.c_str(), type));
            // Containers can hold the same field by reference, and a container can be listed
            // twice; neither may make a field track itself or track another one twice.
            if (match && match != f.get() && std::find(same.begin(), same.end(), match) == same.end())
                same.push_back(match);
        }
        // trackFields stands first in the condition because it must run for an empty list too,
        // which ends earlier sharing. Such a call is not counted, whatever it returns.
        if (static_cast<MatFieldTextureBase*>(f.get())->trackFields(same) && !same.empty())
            ++shared;
    }
    return shared;
}

bool MaterialFieldContainer::getValueFloat(const char* name, float& out) const
{
    // A missing field leaves `out` untouched, so a caller can put its default there beforehand.
    // The getters for bool, enum and color work the same way.
    auto* f = getAs<MatFieldFloat>(name, MatField::kFloat);
    if (f)
        out = f->value;
    return f;
}

bool MaterialFieldContainer::getValueBool(const char* name, bool& out) const
{
    auto* f = getAs<MatFieldBool>(name, MatField::kBool);
    if (f)
        out = f->value;
    return f;
}

bool MaterialFieldContainer::getValueEnum(const char* name, int& out) const
{
    auto* f = getAs<MatFieldEnum>(name, MatField::kEnum);
    if (f)
        out = f->value;
    return f;
}

bool MaterialFieldContainer::getValueColor(const char* name, float* out) const
{
    auto* f = getAs<MatFieldColor>(name, MatField::kColor);
    // Copies 12 bytes, three 4-byte floats, so `out` needs room for three values.
    if (f)
        std::memcpy(out, f->rgb, 12);
    return f;
}

bool MaterialFieldContainer::setValueFloat(const char* name, float v)
{
    auto* f = getAs<MatFieldFloat>(name, MatField::kFloat);
    // Stores the value without calling the container's notices; a caller that wants onChange to
    // run has to call it.
    if (f)
        f->value = v;
    return f;
}

bool MaterialFieldContainer::setValueBool(const char* name, bool v)
{
    auto* f = getAs<MatFieldBool>(name, MatField::kBool);
    if (f)
        f->value = v;
    return f;
}

bool MaterialFieldContainer::setValueColor(const char* name, const float* v)
{
    auto* f = getAs<MatFieldColor>(name, MatField::kColor);
    if (f)
        std::memcpy(f->rgb, v, 12);
    return f;
}

bool MaterialFieldContainer::setValueInt(const char* name, int v) { return setValueEnum(name, v); }

bool MaterialFieldContainer::setValueEnum(const char* name, int v)
{
    auto* f = getAs<MatFieldEnum>(name, MatField::kEnum);
    // False means either that no enum field has this name or that the field refused the value.
    return f && f->setValue(v);
}

bool MaterialFieldContainer::getValueTexture(const char* name, SmartReference<TextureResource>& out) const
{
    if (auto* set = getAs<MatFieldTextures>(name, MatField::kTextures)) {
        if (set->boxEnabled() && set->getTextures()) {
            // A set can have no valid entry. `out` is then overwritten with null, and the result
            // is false.
            out = set->getTextures()->firstValidOrDefault(nullptr);
            return bool(out);
        }
    } else if (auto* single = getAs<MatFieldTexture>(name, MatField::kTexture)) {
        if (single->boxEnabled() && single->getTexture()) {
            out = single->getTexture();
            return true;
        }
    }
    return false;
}

bool MaterialFieldContainer::getValueTextures(const char* name, SmartReference<TextureResourceSet>& out) const
{
    auto* set = getAs<MatFieldTextures>(name, MatField::kTextures);
    // A disabled box counts as having no textures, though the field may still hold a set.
    if (!set || !set->boxEnabled() || !set->getTextures())
        return false;
    out = set->getTextures();
    return true;
}

bool MaterialFieldContainer::getValueTextureAt(const char* name, uint32_t tileIndex,
                                               SmartReference<TextureResource>& out) const
{
    SmartReference<TextureResourceSet> set;
    if (!getValueTextures(name, set))
        return false;
    // Entries can be null, so each is tested before its tile index is read. With entries of index
    // 3, null and 5, asking for 5 passes over the null and returns the third.
    for (const auto& t : set->getEntries()) {
        if (t && t->getTileIndex() == tileIndex) {
            out = t;
            return true;
        }
    }
    if (!out) {
        out = set->firstValidOrDefault(nullptr);
        return true;
    }
    return false;
}

bool MaterialFieldContainer::setValueTexture(const char* name, const SmartReference<TextureResource>& texture)
{
    // The lookup tests one field per name, so at most one of the two branches can match.
    if (auto* set = getAs<MatFieldTextures>(name, MatField::kTextures)) {
        set->setTexture(texture, false);
        return true;
    }
    if (auto* single = getAs<MatFieldTexture>(name, MatField::kTexture)) {
        single->setTexture(texture, false);
        return true;
    }
    return false;
}

void LinkChannelFieldToTextureField(MaterialFieldContainer& container, const char* textureName,
                                    const char* channelName)
{
    MatField* channel = container.get(channelName, MatField::kEnum);
    if (!channel)
        return;
    MaterialFieldContainer* c = &container;
    // Both fields are looked up again on each call, so removing one makes the link do nothing
    // instead of using a stale pointer. The closure keeps the container's address, so it is valid
    // only while the container stays there.
    auto update = [c, textureName, channelName] {
        MatField* texture = c->get(textureName, MatField::kTextures);
        if (!texture)
            texture = c->get(textureName, MatField::kTexture);
        if (!texture)
            return;
        auto* ch = c->getAs<MatFieldEnum>(channelName, MatField::kEnum);
        if (!ch)
            return;
        if (gSetPreviewChannel)
            gSetPreviewChannel(static_cast<MatFieldTextureBase*>(texture), ch->value);
    };
    // Plain callables replace the container's handlers (a function pointer would win).
    channel->onChange = ControlCallback();
    channel->onFinalize = ControlCallback();
    // This handler stands in for onFieldChange, so it has to pass the change on to the container
    // itself. The preview channel moves first, and onChange then runs with it already updated.
    channel->onChange = [c, update] {
        update();
        if (c->onChange)
            c->onChange();
    };
    channel->onFinalize = update;
}

}  // namespace qorv
