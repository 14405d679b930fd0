/*
 * Switches a platform set over to the helper process. Both functions make sure the set holds one
 * shared HelperChannel, then install remote implementations that all talk through it.
 */
#include "platform/remote/remote_platform.h"

#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_dial_up.h"
#include "platform/remote/remote_network.h"
#include "platform/remote/remote_registry.h"

namespace norvak::platform::remote {

void useHelperForNetwork(Platform& platform) {
    if (!platform.helper)
        platform.helper = std::make_shared<HelperChannel>(HelperChannel::defaultSocketPath());
    HelperChannel& channel = *platform.helper;
    // The set's current registry is moved in as the user root, so it must be in place before this
    // call. The remote objects keep only a reference to the channel, which platform.helper keeps
    // alive.
    platform.registry = std::make_unique<RemoteRegistry>(std::move(platform.registry), channel);
    platform.routes = std::make_unique<RemoteRouteTable>(channel);
    platform.dns = std::make_unique<RemoteDnsConfig>(channel);
}

void useHelperForDialUp(Platform& platform) {
    if (!platform.helper)
        platform.helper = std::make_shared<HelperChannel>(HelperChannel::defaultSocketPath());
    platform.dialUp = std::make_unique<RemoteDialUp>(*platform.helper);
    platform.services = std::make_unique<RemoteServices>(*platform.helper);
}

}  // namespace norvak::platform::remote
