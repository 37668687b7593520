#pragma once

// The colour-curve window (registered as "curve"), reduced to what its callers rely on
// until its editor exists: the splines it edits, one list per channel with one entry
// per edited object, and a change callback run after every edit.

#include "core/Function.h"
#include "gui/Window.h"

#include <utility>
#include <vector>

namespace qorv {

class Spline;

class CurveWindow : public Window {
public:
    enum Channel { Red = 0, Green = 1, Blue = 2, Master = 3 };

    CurveWindow() : Window("Curve Editor") {}

    // The callback's captures (the edited objects) go with the window.
    void onDestroy() override { changeCallback = nullptr; }

    // An edit of a channel applies to every spline of its list.
    void setSplines(std::vector<Spline*> red, std::vector<Spline*> green, std::vector<Spline*> blue,
                    std::vector<Spline*> master)
    {
        mSplines[Red] = std::move(red);
        mSplines[Green] = std::move(green);
        mSplines[Blue] = std::move(blue);
        mSplines[Master] = std::move(master);
    }
    const std::vector<Spline*>& getSplines(Channel channel) const { return mSplines[channel]; }

    // Called by the editor after each edit has reached every spline.
    void splinesChanged()
    {
        const Function<void()> callback = changeCallback;
        if (callback)
            callback();
    }

    Function<void()> changeCallback;

private:
    std::vector<Spline*> mSplines[4];
};

}  // namespace qorv
