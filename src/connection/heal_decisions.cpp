#include "connection/heal_decisions.h"

namespace norvak::connection {

HealActions decideHeal(const HealSituation& s) {
    HealActions actions;
    const bool connected = s.link == HealLink::connected;
    const bool dropped = s.link == HealLink::dropped;
    switch (s.event) {
        case HealEvent::linkEnded:
            actions.judgeLinkNow = connected;
            break;
        case HealEvent::resumed:
            // The network may have changed while asleep.
            actions.followGateway = true;
            actions.holdBlock = s.blockOn;
            actions.checkLink = connected;
            actions.redialNow = dropped && s.redialOn;
            break;
        case HealEvent::linkCheckFailed:
            actions.hangUpLink = connected;
            actions.judgeLinkNow = connected;
            break;
        case HealEvent::uplinkChanged:
        case HealEvent::uplinkBack:
            actions.followGateway = true;
            actions.holdBlock = s.blockOn;
            // The stack moves its own route to the server and ends a tunnel that cannot
            // survive; the check finds one that stopped carrying anyway.
            actions.checkLink = connected;
            actions.redialNow = dropped && s.redialOn;
            break;
        case HealEvent::uplinkLost:
            // Nothing to do until the way out is back: the block keeps holding, and the
            // link ends by itself when its echo requests go unanswered.
            break;
    }
    return actions;
}

}  // namespace norvak::connection
