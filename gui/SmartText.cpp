/*
 * Replaces the caption with textFunction's result on each animateSelf call, and leaves it alone
 * while no function is set.
 */
#include "gui/SmartText.h"

namespace qorv {

void SmartText::animateSelf()
{
    if (textFunction)
        Control::setText(textFunction().c_str());
}

}  // namespace qorv
