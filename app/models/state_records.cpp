/*
 * Builds status messages, deriving the time each one shows from its level and from whether it
 * offers an action.
 */
#include "models/state_records.h"

#include "common/identifiers.h"

#include <algorithm>

CommonMessage CommonMessage::make(std::string text, MessageLevel level, std::optional<MessageActionState> actionState)
{
    using std::chrono::seconds;
    seconds duration(3);
    switch (level) {
    case MessageLevel::info:
    case MessageLevel::success:
        duration = seconds(3);
        break;
    case MessageLevel::warning:
        duration = seconds(5);
        break;
    case MessageLevel::error:
        duration = seconds(6);
        break;
    }
    // max only ever lengthens: info with an action goes from 3 to 6 seconds, an error stays at 6.
    if (actionState)
        duration = std::max(duration, seconds(6));
    return CommonMessage{uuidV4(), std::move(text), level, duration, std::move(actionState)};
}
