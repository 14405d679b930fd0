#pragma once

namespace norvak::connection {

// What happened around the link that may call for healing it.
enum class HealEvent {
    linkEnded,        // the dial-up stack told that the link ended by itself
    resumed,          // the computer woke from sleep
    linkCheckFailed,  // the echo to the link's far end got no answer in time
    uplinkChanged,    // the uplink's default gateway or interface is another one now
    uplinkLost,       // the uplink has no way out any more (no default route, no address)
    uplinkBack,       // the way out works again: the uplink came back, or the line answers
};

// Where the link stands when the event comes. `dropped`: the link ended by itself and no
// new one is up yet (the drop watchdog still runs).
enum class HealLink { idle, dialling, connected, dropped, disconnecting };

struct HealSituation {
    HealEvent event = HealEvent::linkEnded;
    HealLink link = HealLink::idle;
    bool blockOn = false;   // the local network block holds
    bool redialOn = false;  // the automatic redial option is on
};

// What the connection does about it, in this order: the block's routes first (nothing may
// leave outside the tunnel), then the link.
struct HealActions {
    // The client's routes through the local gateway (the service route, the block's host
    // routes) follow the uplink's gateway now.
    bool followGateway = false;
    // The block keeps holding on the new uplink: a default route that came (back) is taken
    // out again and saved to be put back at close.
    bool holdBlock = false;
    // The link is dead or cannot survive: it is hung up before it is judged.
    bool hangUpLink = false;
    // The drop watchdog judges the link now instead of at its next tick (the drop steps,
    // and the redial when the option is on).
    bool judgeLinkNow = false;
    // An echo to the link's far end with a 3 s limit; no answer is linkCheckFailed.
    bool checkLink = false;
    // The dropped link is dialled again now, as the watchdog's redial does.
    bool redialNow = false;

    bool operator==(const HealActions&) const = default;
};

// The heal decision table; pure.
HealActions decideHeal(const HealSituation& situation);

}  // namespace norvak::connection
