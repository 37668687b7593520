#include "paint/TransferToolSettings.h"

namespace qorv {

SmudgeToolSettings& SmudgeToolSettings::shared()
{
    static SmudgeToolSettings settings;
    return settings;
}

CloneStampToolSettings& CloneStampToolSettings::shared()
{
    static CloneStampToolSettings settings;
    return settings;
}

}  // namespace qorv
