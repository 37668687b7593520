/*
 * A left release inside the bounds runs the stored action, which setURL fills with a launch of an
 * accepted address and which callers may also assign directly. The scheme check happens when the
 * address is set, not at the click. Hovering pushes one pointer shape, and mCursorPushed makes
 * sure each push is matched by one pop.
 */
#include "gui/TextLink.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"

#include <cctype>
#include <string>

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kCursorHand = 3;

// prefix must be lower case, since only s is folded. A shorter s stops the loop at its terminator,
// which matches no prefix character.
bool startsWithNoCase(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (std::tolower((unsigned char)*s) != *prefix)
            return false;
    return true;
}

}  // namespace

TextLink::TextLink(const char* text) : Text(text) {}

TextLink::~TextLink()
{
    // A link destroyed while hovered gets no setMouseOver(false), so its pointer shape is popped
    // here.
    if (mCursorPushed)
        WindowSystem::popMouseCursor();
}

bool TextLink::isLaunchableURL(const char* url)
{
    if (!url)
        return false;
    for (const char* p = url; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7f)
            return false;
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || startsWithNoCase(url, "mailto:");
}

void TextLink::setURL(const char* url)
{
    if (!url) {
        action = nullptr;
        return;
    }
    if (!isLaunchableURL(url)) {
        Log::warn("link address refused (only http, https and mailto open): %s", url);
        action = nullptr;
        return;
    }
    // The lambda owns a copy, so the caller's buffer may go away before the click.
    action = [copy = std::string(url)] { FileSystem::launchURL(copy.c_str()); };
}

void TextLink::drawSelf() const
{
    if (hasMouseOver(false)) {
        const GUIRect& b = getBounds();
        GUIRect r = GUIRect::fromXYWH(b.getX0(), b.getY0(), getFont().getStringWidth(getText()), 1.0f);
        r.setColor(getFont().getColor());
        GUIDraw::begin(nullptr, GUIDraw::FillStandard);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    Text::drawSelf();
}

void TextLink::mouseUp(MouseButton button, float x, float y, const Input&)
{
    if (button != Input::LMB)
        return;
    makeParentSpace(x, y);
    if (getBounds().contains(x, y) && action)
        action();
}

void TextLink::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    if (over && !mCursorPushed)
        mCursorPushed = WindowSystem::pushMouseCursor(kCursorHand);
    else if (!over && mCursorPushed) {
        WindowSystem::popMouseCursor();
        mCursorPushed = false;
    }
}

}  // namespace qorv
