// The dial-up, service and machine registry requests of the helper, and a session's end.
#include <algorithm>

#include "helper/helper_service.h"

namespace norvak::helper {

namespace wire = platform::wire;
namespace dial = platform::dial;
using wire::BadRequest;
using Json = wire::Json;

namespace {

constexpr std::chrono::milliseconds kHangUpAtEnd{3000};
constexpr std::chrono::milliseconds kMaxHangUpWait{30000};
constexpr std::size_t kMaxServiceName = 64;

std::string entryName(const Json& request) {
    std::string name = wire::text(request, "name", wire::kMaxNameBytes);
    if (!wire::isSafeName(name)) throw BadRequest("name: not a valid entry name");
    return name;
}

// A host name or dotted address: letters, digits, '.', '-', not starting with '-'.
bool isHostText(const std::string& text) {
    if (text.empty() || text.size() > 253 || text.front() == '-') return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
}

std::string dialText(const Json& request, const char* field) {
    std::string value = wire::freeText(request, field, 1024);
    if (!platform::isStorableDialText(value))
        throw BadRequest(std::string(field) + ": not storable");
    return value;
}

bool liveState(std::uint32_t state) {
    return state != dial::kDisconnected && state != dial::kNoStatus &&
           !platform::isDialError(state);
}

Json result(std::uint32_t code) {
    Json reply = wire::okReply();
    reply["result"] = code;
    return reply;
}

constexpr const char* kHeldText =
    "Another Norvak window of this computer holds the VPN connection. Disconnect it there, "
    "or close that window, before connecting here.";

}  // namespace

bool HelperService::owns(const Session& session, platform::ConnectionHandle handle) const {
    return session.handles.count(handle) != 0;
}

std::optional<platform::ConnectionHandle> HelperService::heldElsewhere(const Session& session) {
    for (const auto& [handle, owner] : handleOwners_)
        if (owner != session.id && liveState(ports_.dialUp.connectionState(handle))) return handle;
    return std::nullopt;
}

Json HelperService::dialRequest(Session& session, const std::string& op, const Json& request) {
    platform::DialUp& dialUp = ports_.dialUp;
    auto refuseWhenHeld = [&]() -> std::optional<Json> {
        if (!heldElsewhere(session)) return std::nullopt;
        log(session, "refused: " + op + " while another client holds a connection");
        Json reply = result(wire::kHeldByAnotherWindow);
        reply["detail"] = kHeldText;
        return reply;
    };
    auto handleOf = [&]() {
        platform::ConnectionHandle handle = wire::u32(request, "handle");
        return owns(session, handle) ? handle : 0;
    };

    if (op == "dial.writeEntry") {
        std::string name = entryName(request);
        platform::DialEntry entry = wire::entryFromJson(request.at("entry"));
        if (!isHostText(entry.localPhoneNumber))
            throw BadRequest("entry.localPhoneNumber: not a host name or address");
        if (auto held = refuseWhenHeld()) return *held;
        log(session, "write entry " + name + " to " + entry.localPhoneNumber);
        return result(dialUp.writeEntry(name, entry));
    }
    if (op == "dial.writeCredentials") {
        std::string name = entryName(request);
        platform::DialCredentials credentials{dialText(request, "userName"),
                                              dialText(request, "password"),
                                              dialText(request, "domain")};
        if (auto held = refuseWhenHeld()) return *held;
        log(session, "write credentials of entry " + name);
        std::uint32_t code = dialUp.writeCredentials(name, credentials);
        if (code == 0) credentialWriters_[name] = session.peer.uid;
        return result(code);
    }
    if (op == "dial.readCredentials") {
        std::string name = entryName(request);
        // Stored passwords go back only to the user who stored them.
        auto writer = credentialWriters_.find(name);
        if (writer == credentialWriters_.end() || writer->second != session.peer.uid)
            return result(dial::kCannotFindEntry);
        platform::DialCredentials credentials;
        Json reply = result(dialUp.readCredentials(name, credentials));
        reply["userName"] = credentials.userName;
        reply["password"] = credentials.password;
        reply["domain"] = credentials.domain;
        return reply;
    }
    if (op == "dial.dial") {
        std::string name = entryName(request);
        if (auto held = refuseWhenHeld()) return *held;
        platform::DialStart start =
            dialUp.dial(name, [](platform::ConnectionHandle, std::uint32_t) {
                // the window asks for the state; nothing to keep here
            });
        log(session, "dial " + name + ": result " + std::to_string(start.result));
        if (start.result == 0 && start.handle != 0) {
            session.handles.insert(start.handle);
            handleOwners_[start.handle] = session.id;
        }
        Json reply = result(start.result);
        reply["handle"] = start.handle;
        return reply;
    }
    if (op == "dial.errorText") {
        std::uint32_t code = wire::u32(request, "code");
        Json reply = wire::okReply();
        reply["text"] = code == wire::kHeldByAnotherWindow ? kHeldText : dialUp.errorText(code);
        return reply;
    }
    if (op == "dial.state") {
        platform::ConnectionHandle handle = handleOf();
        Json reply = wire::okReply();
        reply["state"] = handle ? dialUp.connectionState(handle) : dial::kNoStatus;
        return reply;
    }
    if (op == "dial.hangUp") {
        platform::ConnectionHandle handle = handleOf();
        std::uint32_t waitMs = wire::u32(request, "waitMs");
        if (handle == 0) return wire::errorReply(wire::kRefused, "not a connection of this client");
        log(session, "hang up connection " + std::to_string(handle));
        dialUp.hangUp(handle, std::min(std::chrono::milliseconds(waitMs), kMaxHangUpWait));
        return wire::okReply();
    }
    if (op == "dial.validateName") return result(dialUp.validateEntryName(entryName(request)));
    if (op == "dial.firstActive") {
        Json reply = wire::okReply();
        reply["connection"] = nullptr;
        if (auto active = dialUp.firstActiveConnection(); active && owns(session, active->handle))
            reply["connection"] = {{"entryName", active->entryName}, {"handle", active->handle}};
        return reply;
    }
    if (op == "dial.deleteEntry") {
        std::string name = entryName(request);
        if (auto held = refuseWhenHeld()) return *held;
        log(session, "delete entry " + name);
        dialUp.deleteEntry(name);
        return wire::okReply();
    }
    if (op == "dial.phoneNumber") {
        Json reply = wire::okReply();
        auto number = dialUp.canonicalPhoneNumber(entryName(request));
        reply["number"] = number ? Json(*number) : Json(nullptr);
        return reply;
    }
    if (op == "dial.addresses" || op == "dial.bytes" || op == "dial.resetBytes") {
        platform::ConnectionHandle handle = handleOf();
        Json reply = wire::okReply();
        if (op == "dial.addresses") {
            auto addresses = handle ? dialUp.tunnelAddresses(handle) : std::nullopt;
            reply["addresses"] =
                addresses ? Json{{"client", addresses->client}, {"server", addresses->server}}
                          : Json(nullptr);
        } else if (op == "dial.bytes") {
            auto bytes = handle ? dialUp.byteCounts(handle) : std::nullopt;
            reply["bytes"] =
                bytes ? Json{{"sent", bytes->sent}, {"received", bytes->received}} : Json(nullptr);
        } else if (handle) {
            dialUp.resetByteCounts(handle);
        }
        return reply;
    }
    throw BadRequest("unknown operation");
}

Json HelperService::serviceRequest(Session& session, const std::string& op, const Json& request) {
    Json reply = wire::okReply();
    if (op == "services.findHost") {
        auto host = ports_.services.findDialServiceHost();
        reply["process"] = host ? Json(*host) : Json(nullptr);
    } else if (op == "services.terminate") {
        platform::ProcessId process = wire::u32(request, "process");
        // Only the dial-up service host may be ended this way, never any other process.
        if (ports_.services.findDialServiceHost() != process) {
            log(session, "refused: end process " + std::to_string(process));
            return wire::errorReply(wire::kRefused, "not the dial-up service host");
        }
        log(session, "end the dial-up service host " + std::to_string(process));
        reply["done"] = ports_.services.terminateProcess(process);
    } else if (op == "services.start") {
        std::string name = wire::text(request, "name", kMaxServiceName);
        if (!wire::isSafeName(name, kMaxServiceName) || name.find(' ') != std::string::npos)
            throw BadRequest("name: not a service name");
        log(session, "start service " + name);
        reply["done"] = ports_.services.startService(name);
    } else if (op == "services.prepareDialStack") {
        const std::uint32_t strategy = wire::u32(request, "strategy");
        if (strategy != 2 && strategy != 3) throw BadRequest("strategy: 2 or 3");
        platform::DialStackCheck check =
            ports_.services.prepareDialStack(static_cast<int>(strategy));
        reply["code"] = check.code;
        reply["problem"] = check.problem;
        // What is missing, for the window's message in its user's language.
        reply["programs"] = check.missingPrograms;
        reply["packages"] = check.packages;
        reply["modules"] = check.missingModules;
        reply["modprobeMissing"] = check.modprobeMissing;
        reply["device"] = check.missingDevice;
    } else {
        throw BadRequest("unknown operation");
    }
    return reply;
}

Json HelperService::registryRequest(const std::string& op, const Json& request) {
    using platform::RegistryRoot;
    const std::string path = wire::text(request, "path");
    if (!wire::isSafeKeyPath(path)) throw BadRequest("path: not a key path");
    platform::Registry& registry = ports_.registry;
    const RegistryRoot machine = RegistryRoot::LocalMachine;
    Json reply = wire::okReply();
    if (op == "registry.openKey") {
        reply["exists"] = registry.openKey(machine, path, wire::flag(request, "create"));
        return reply;
    }
    const std::string name = wire::text(request, "name", wire::kMaxNameBytes);
    if (op == "registry.readText") {
        auto value = registry.readText(machine, path, name);
        reply["value"] = value ? Json(*value) : Json(nullptr);
    } else if (op == "registry.readFlag") {
        auto value = registry.readFlag(machine, path, name);
        reply["value"] = value ? Json(*value) : Json(nullptr);
    } else if (op == "registry.valueExists") {
        reply["exists"] = registry.valueExists(machine, path, name);
    } else if (op == "registry.writeText") {
        registry.writeText(machine, path, name, wire::freeText(request, "value"));
    } else if (op == "registry.writeFlag") {
        registry.writeFlag(machine, path, name, wire::u32(request, "value"));
    } else if (op == "registry.deleteValue") {
        reply["deleted"] = registry.deleteValue(machine, path, name);
    } else {
        throw BadRequest("unknown operation");
    }
    return reply;
}

void HelperService::closeSession(Session& session) {
    {
        std::lock_guard lock(mutex_);
        for (platform::ConnectionHandle handle : session.handles) {
            if (liveState(ports_.dialUp.connectionState(handle))) {
                log(session, "ended: hang up connection " + std::to_string(handle));
                ports_.dialUp.hangUp(handle, kHangUpAtEnd);
            }
            handleOwners_.erase(handle);
        }
        for (const std::string& adapter : session.dnsAdapters) {
            platform::DnsWrite write = ports_.dns.writeServers(adapter, {});
            log(session, "ended: DNS of " + adapter + " given back" +
                             (write.ok() ? "" : " failed: " + write.detail));
        }
        for (auto it = session.createdRoutes.rbegin(); it != session.createdRoutes.rend(); ++it) {
            platform::RouteChange change = ports_.routes.deleteRoute(*it);
            if (!change.ok()) log(session, "ended: cannot delete a route: " + change.errorText);
        }
        for (const platform::RouteRow& row : session.removedDefaultRoutes) {
            platform::RouteChange change = ports_.routes.createRoute(row);
            log(session, std::string("ended: default route put back") +
                             (change.ok() ? "" : " failed: " + change.errorText));
        }
        for (std::uint32_t metric : session.ipv6Blocks) {
            platform::RouteChange change = ports_.routes.unblockIpv6(metric);
            log(session, std::string("ended: IPv6 block lifted") +
                             (change.ok() ? "" : " failed: " + change.errorText));
        }
        if (!session.createdRoutes.empty())
            log(session,
                "ended: " + std::to_string(session.createdRoutes.size()) + " routes removed");
        session.handles.clear();
        session.dnsAdapters.clear();
        session.createdRoutes.clear();
        session.removedDefaultRoutes.clear();
        session.ipv6Blocks.clear();
    }
    {
        std::lock_guard lock(endedMutex_);
        ++ended_;
    }
    endedChanged_.notify_all();
}

bool HelperService::waitForEndedSessions(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(endedMutex_);
    return endedChanged_.wait_for(lock, timeout, [&] { return ended_ >= count; });
}

}  // namespace norvak::helper
