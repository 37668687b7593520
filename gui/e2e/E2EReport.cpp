#include "gui/e2e/E2EReport.h"

#include "gui/Control.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"

#include <cmath>
#include <cstdio>

namespace qorv::e2e {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

std::string rootRect(const Control& control, const UIFrame* fallback)
{
    const UIFrame* frame = control.getFrame() ? control.getFrame() : fallback;
    const float ppp = frame->getPointToPixelMultiplier();
    const float viewHeight = float(frame->getViewHeight());
    int32_t ox = 0, oy = 0;
    rootOrigin(frame, ox, oy);
    const GUIRect r = control.getWorldBounds();
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "[%d,%d,%d,%d]", ox + int(std::lround(r.getX0() * ppp)),
                  oy + int(std::lround((viewHeight - r.getY1()) * ppp)), int(std::lround(r.getWidth() * ppp)),
                  int(std::lround(r.getHeight() * ppp)));
    return buffer;
}

void emitValueChanged(std::map<std::string, std::string>& last, const std::string& name, const std::string& value)
{
    std::string& was = last[name];
    if (was == value)
        return;
    was = value;
    emit("{\"ctl\":" + quoted(name) + ",\"value\":" + value + "}");
}

}  // namespace qorv::e2e
