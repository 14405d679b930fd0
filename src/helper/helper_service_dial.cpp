// The dial-up, service and machine registry requests of the helper, and a session's end.
#include <algorithm>

#include "helper/helper_service.h"

namespace norvak::helper {

namespace wire = platform::wire;
namespace dial = platform::dial;
using wire::BadRequest;
using Json = wire::Json;

namespace {

// How long closeSession waits for each live link to hang up.
constexpr std::chrono::milliseconds kHangUpAtEnd{3000};
// Upper bound on the wait a client may ask for in dial.hangUp: a waitMs of 60000 is cut to 30000.
constexpr std::chrono::milliseconds kMaxHangUpWait{30000};
// Longest service name accepted by services.start, used both as the field's text limit and in its
// name check.
constexpr std::size_t kMaxServiceName = 64;

// Entry names are read within the wire's name limit and must pass its safe-name check; either
// failure is a bad request.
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

// Free text up to 1024 bytes, then the dial-up layer's own storability check; the field's name
// goes into the error so the client learns which field failed.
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

// Dial-up codes travel inside an ok reply under "result", with 0 for success, so a dial failure is
// not a wire error.
Json result(std::uint32_t code) {
    Json reply = wire::okReply();
    reply["result"] = code;
    return reply;
}

// Sent as the detail alongside kHeldByAnotherWindow, and returned by dial.errorText for that code.
constexpr const char* kHeldText =
    "Another Norvak window of this computer holds the VPN connection. Disconnect it there, "
    "or close that window, before connecting here.";

}  // namespace

// A handle belongs to a session only once its dial succeeded and was recorded in handles.
bool HelperService::owns(const Session& session, platform::ConnectionHandle handle) const {
    return session.handles.count(handle) != 0;
}

// Dialling runs outside the lock (naming the server may take seconds); the session counts
// as the network's owner meanwhile, so no other session dials or changes routes.
Json HelperService::dial(Session& session, const std::string& name, Lock& lock) {
    // Only the session's own entries can be dialled; an unknown name gets the cannot-find-entry
    // result, not an error reply.
    auto entry = session.entries.find(name);
    if (entry == session.entries.end()) {
        log(session, "dial " + name + ": no such entry of this client");
        return result(dial::kCannotFindEntry);
    }
    // Another owner refuses the dial with a result code and the held text, rather than the
    // kRefused error that other changes get.
    for (const auto& [id, other] : sessions_) {
        if (id == session.id || !ownsNetwork(*other)) continue;
        log(session, "refused: dial while client " + std::to_string(id) + " owns the network");
        Json reply = result(wire::kHeldByAnotherWindow);
        reply["detail"] = kHeldText;
        return reply;
    }
    // A second dial from the same session while its first is still running gets the held code too,
    // without detail.
    if (session.dialling) return result(wire::kHeldByAnotherWindow);
    // Entry and credentials are copied while the lock is held, so the dial works from fixed values
    // once it is released; an entry without stored credentials dials with default-constructed
    // ones.
    const platform::DialEntry dialled = entry->second;
    auto stored = session.credentials.find(name);
    const platform::DialCredentials credentials =
        stored != session.credentials.end() ? stored->second : platform::DialCredentials{};
    // Set before unlocking: meanwhile ownsNetwork counts this session as owner, so other sessions'
    // dials and route and DNS changes are refused until it is cleared.
    session.dialling = true;
    lock.unlock();
    platform::DialStart start;
    // The state callback ignores its arguments; the client polls dial.state instead.
    try {
        start = ports_.dialUp.dialWith(name, dialled, credentials,
                                       [](platform::ConnectionHandle, std::uint32_t) {
                                           // the window asks for the state; nothing to keep
                                       });
    } catch (...) {
        // If the dial throws, the lock is retaken and dialling cleared before rethrowing;
        // otherwise the session would stay the network's owner. handleLine turns the exception
        // into a failed reply.
        lock.lock();
        session.dialling = false;
        throw;
    }
    lock.lock();
    session.dialling = false;
    log(session, "dial " + name + ": result " + std::to_string(start.result) + ", server " +
                     dialled.localPhoneNumber);
    // Only a successful dial with a nonzero handle is recorded; that handle then makes the session
    // owner while its state stays live, and only then may the session query or hang it up.
    if (start.result == 0 && start.handle != 0) session.handles[start.handle] = name;
    Json reply = result(start.result);
    reply["handle"] = start.handle;
    return reply;
}

Json HelperService::dialRequest(Session& session, const std::string& op, const Json& request,
                                Lock& lock) {
    platform::DialUp& dialUp = ports_.dialUp;
    // Reads "handle" and gives 0 for any handle this session does not hold, so the handlers below
    // treat another session's link as no link.
    auto handleOf = [&]() {
        platform::ConnectionHandle handle = wire::u32(request, "handle");
        return owns(session, handle) ? handle : 0;
    };

    // Entries and credentials are the session's own: written, read, dialled and deleted
    // only by it, and never stored anywhere but in its memory.
    if (op == "dial.writeEntry") {
        std::string name = entryName(request);
        platform::DialEntry entry = wire::entryFromJson(request.at("entry"));
        if (!isHostText(entry.localPhoneNumber))
            throw BadRequest("entry.localPhoneNumber: not a host name or address");
        // The limit counts distinct names: with the default 16, a 17th name is refused, while
        // rewriting one of the 16 still succeeds.
        if (!session.entries.count(name) && session.entries.size() >= limits_.entries)
            return wire::errorReply(wire::kRefused, "too many entries");
        log(session, "write entry " + name + " to " + entry.localPhoneNumber);
        session.entries[name] = entry;
        return result(0);
    }
    if (op == "dial.writeCredentials") {
        std::string name = entryName(request);
        // All three fields go through dialText; the 255-byte check below applies to user name and
        // password only.
        platform::DialCredentials credentials{dialText(request, "userName"),
                                              dialText(request, "password"),
                                              dialText(request, "domain")};
        // pppd keeps at most 255 bytes of a name or secret; a longer one is refused, not cut.
        if (credentials.userName.size() > 255 || credentials.password.size() > 255)
            return result(dial::kInvalidParameter);
        // Credentials have their own limit, counted the same way as entries and with the same
        // value.
        if (!session.credentials.count(name) && session.credentials.size() >= limits_.entries)
            return wire::errorReply(wire::kRefused, "too many entries");
        log(session, "write credentials of entry " + name);
        session.credentials[name] = std::move(credentials);
        return result(0);
    }
    // Credentials are read back only from this session's own map; an unknown name gets the
    // cannot-find-entry result.
    if (op == "dial.readCredentials") {
        auto stored = session.credentials.find(entryName(request));
        if (stored == session.credentials.end()) return result(dial::kCannotFindEntry);
        Json reply = result(0);
        reply["userName"] = stored->second.userName;
        reply["password"] = stored->second.password;
        reply["domain"] = stored->second.domain;
        return reply;
    }
    if (op == "dial.dial") return dial(session, entryName(request), lock);
    if (op == "dial.errorText") {
        std::uint32_t code = wire::u32(request, "code");
        Json reply = wire::okReply();
        // kHeldByAnotherWindow is the wire's own code, unknown to the dial-up port, so its text
        // comes from here; every other code is looked up by the port.
        reply["text"] = code == wire::kHeldByAnotherWindow ? kHeldText : dialUp.errorText(code);
        return reply;
    }
    if (op == "dial.state") {
        platform::ConnectionHandle handle = handleOf();
        Json reply = wire::okReply();
        // An unowned or zero handle is answered with kNoStatus without asking the port.
        reply["state"] = handle ? dialUp.connectionState(handle) : dial::kNoStatus;
        return reply;
    }
    if (op == "dial.hangUp") {
        platform::ConnectionHandle handle = handleOf();
        std::uint32_t waitMs = wire::u32(request, "waitMs");
        // A handle of another session is refused. After hanging up, the handle stays in the
        // session's map, and ownsNetwork stops counting it once its state is no longer live.
        if (handle == 0) return wire::errorReply(wire::kRefused, "not a connection of this client");
        log(session, "hang up connection " + std::to_string(handle));
        // The wait is the session's own: nobody else waits for it.
        lock.unlock();
        // Other sessions are served while this waits, and the client's wait is cut to
        // kMaxHangUpWait.
        dialUp.hangUp(handle, std::min(std::chrono::milliseconds(waitMs), kMaxHangUpWait));
        lock.lock();
        return wire::okReply();
    }
    if (op == "dial.validateName") {
        const std::string name = entryName(request);
        // Only this session's entries are looked at: another session's entry of the same name does
        // not clash.
        return result(session.entries.count(name) ? dial::kAlreadyExists : 0);
    }
    if (op == "dial.firstActive") {
        Json reply = wire::okReply();
        reply["connection"] = nullptr;
        // handles is ordered by handle value, so the lowest live handle is reported; connection
        // stays null when none is live.
        for (const auto& [handle, name] : session.handles) {
            if (!liveState(dialUp.connectionState(handle))) continue;
            reply["connection"] = {{"entryName", name}, {"handle", handle}};
            break;
        }
        return reply;
    }
    if (op == "dial.deleteEntry") {
        std::string name = entryName(request);
        log(session, "delete entry " + name);
        // Deleting an unknown name is no error, and links already dialled from the entry keep
        // their handles.
        session.entries.erase(name);
        session.credentials.erase(name);
        return wire::okReply();
    }
    if (op == "dial.phoneNumber") {
        Json reply = wire::okReply();
        // The number is null when the session has no entry of that name.
        auto entry = session.entries.find(entryName(request));
        reply["number"] =
            entry != session.entries.end() ? Json(entry->second.localPhoneNumber) : Json(nullptr);
        return reply;
    }
    // With a handle the session does not hold, addresses and bytes come back null and a reset does
    // nothing, all in an ok reply.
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
        // Null when the port finds no dial-up service host.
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
        // At most 64 bytes, a safe name and no spaces; anything else is a bad request before the
        // port is called.
        std::string name = wire::text(request, "name", kMaxServiceName);
        if (!wire::isSafeName(name, kMaxServiceName) || name.find(' ') != std::string::npos)
            throw BadRequest("name: not a service name");
        log(session, "start service " + name);
        reply["done"] = ports_.services.startService(name);
    } else if (op == "services.prepareDialStack") {
        const std::uint32_t strategy = wire::u32(request, "strategy");
        // Any strategy but 2 or 3 is a bad request; the value reaches the port as an int.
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

Json HelperService::registryRequest(Session& session, const std::string& op, const Json& request) {
    using platform::RegistryRoot;
    // The key path is checked before the registry lock is taken; every call below uses the machine
    // root, whatever path is named.
    const std::string path = wire::text(request, "path");
    if (!wire::isSafeKeyPath(path)) throw BadRequest("path: not a key path");
    platform::Registry& registry = ports_.registry;
    const RegistryRoot machine = RegistryRoot::LocalMachine;
    // registryMutex_ serialises all registry calls and registryValuesMade_ apart from mutex_,
    // which dispatch never takes for this family.
    std::lock_guard lock(registryMutex_);
    Json reply = wire::okReply();
    // The machine registry stays small: a value, the values made through the helper and the
    // file each have a limit, and a write beyond one is refused, saying which.
    auto refuseWrite = [&](const std::string& name, bool text,
                           std::size_t valueBytes) -> std::optional<Json> {
        // Checks run in order and the first broken limit is named: value size, then the count of
        // values made (new values only), then the file size.
        std::string problem;
        const bool exists = registry.valueExists(machine, path, name);
        // What the write adds to the file: a new value whole, a rewritten one its growth.
        std::size_t growth = valueBytes + path.size() + name.size();
        if (exists) {
            const std::optional<std::string> old =
                text ? registry.readText(machine, path, name) : std::nullopt;
            // A rewrite counts only its growth: a 100-byte text rewritten with 150 bytes grows 50,
            // a shorter one grows 0, and a flag rewrite is always 0 because no old text is read. A
            // new value counts whole: 10 bytes under a 20-byte path and a 5-byte name grow 35.
            growth = old && old->size() < valueBytes ? valueBytes - old->size() : 0;
        }
        // When the file's size cannot be read, ec is set and the file limit is skipped; with no
        // file configured fileBytes is 0, so only a growth beyond the cap itself is refused.
        std::error_code ec;
        const std::uintmax_t fileBytes =
            ports_.registryFile.empty() ? 0 : std::filesystem::file_size(ports_.registryFile, ec);
        if (valueBytes > limits_.registryValueBytes)
            problem = "a value of the machine registry holds at most " +
                      std::to_string(limits_.registryValueBytes) + " bytes";
        else if (!exists && registryValuesMade_ >= limits_.registryValues)
            problem = "the helper makes at most " + std::to_string(limits_.registryValues) +
                      " values in the machine registry";
        else if (!ec && growth > 0 && fileBytes + growth > limits_.registryFileBytes)
            problem = "the machine registry file may hold at most " +
                      std::to_string(limits_.registryFileBytes) + " bytes";
        if (problem.empty()) return std::nullopt;
        log(session, "refused: registry write of " + name + ": " + problem);
        return wire::errorReply(wire::kRefused, problem);
    };
    // openKey needs no value name, so it is answered before "name" is read.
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
    } else if (op == "registry.writeText" || op == "registry.writeFlag") {
        const bool text = op == "registry.writeText";
        const std::string value = text ? wire::freeText(request, "value") : std::string();
        const std::uint32_t flag = text ? 0 : wire::u32(request, "value");
        // A flag is sized as its four bytes.
        if (auto refused = refuseWrite(name, text, text ? value.size() : sizeof flag))
            return *refused;
        // Whether the value is new is taken before writing, so only values the write actually
        // makes raise the count.
        const bool made = !registry.valueExists(machine, path, name);
        if (text)
            registry.writeText(machine, path, name, value);
        else
            registry.writeFlag(machine, path, name, flag);
        if (made) ++registryValuesMade_;
    } else if (op == "registry.deleteValue") {
        const bool deleted = registry.deleteValue(machine, path, name);
        // Deleting any value lowers the count, which never goes below 0.
        if (deleted && registryValuesMade_ > 0) --registryValuesMade_;
        reply["deleted"] = deleted;
    } else {
        throw BadRequest("unknown operation");
    }
    return reply;
}

void HelperService::closeSession(Session& session) {
    std::vector<platform::ConnectionHandle> links;
    {
        // The first pass removes the session's routes newest first, gives back DNS, notes which
        // links are still live and drops entries and credentials.
        std::lock_guard lock(mutex_);
        // Its routes first, while the links they go through are still there.
        for (auto it = session.createdRoutes.rbegin(); it != session.createdRoutes.rend(); ++it) {
            platform::RouteChange change = ports_.routes.deleteRoute(*it);
            if (!change.ok()) log(session, "ended: cannot delete a route: " + change.errorText);
        }
        // Failures are logged one by one but the records are cleared anyway, and nothing is
        // retried; the count logged includes routes whose deletion failed.
        if (!session.createdRoutes.empty())
            log(session,
                "ended: " + std::to_string(session.createdRoutes.size()) + " routes removed");
        session.createdRoutes.clear();
        // Writing an empty list gives each adapter back its own servers, as a client's dns.write
        // with no servers does.
        for (const std::string& adapter : session.dnsAdapters) {
            platform::DnsWrite write = ports_.dns.writeServers(adapter, {});
            log(session, "ended: DNS of " + adapter + " given back" +
                             (write.ok() ? "" : " failed: " + write.detail));
        }
        session.dnsAdapters.clear();
        // Only links whose state is still live are hung up; the rest are simply forgotten when
        // handles is cleared.
        for (const auto& [handle, name] : session.handles)
            if (liveState(ports_.dialUp.connectionState(handle))) links.push_back(handle);
        // What it wrote goes with it.
        session.entries.clear();
        session.credentials.clear();
    }
    // Hanging up waits for the link's end: outside the lock, while the session still owns
    // the network (its block holds until the default routes are back).
    for (platform::ConnectionHandle handle : links) {
        log(session, "ended: hang up connection " + std::to_string(handle));
        ports_.dialUp.hangUp(handle, kHangUpAtEnd);
    }
    {
        // In one locked step, removed default routes are put back as they were found, IPv6 blocks
        // are lifted and the session leaves sessions_, so no other session sees it half undone.
        std::lock_guard lock(mutex_);
        session.handles.clear();
        for (const platform::RouteRow& row : session.removedDefaultRoutes) {
            platform::RouteChange change = ports_.routes.createRoute(row);
            log(session, std::string("ended: default route put back") +
                             (change.ok() ? "" : " failed: " + change.errorText));
        }
        session.removedDefaultRoutes.clear();
        for (std::uint32_t metric : session.ipv6Blocks) {
            platform::RouteChange change = ports_.routes.unblockIpv6(metric);
            log(session, std::string("ended: IPv6 block lifted") +
                             (change.ok() ? "" : " failed: " + change.errorText));
        }
        session.ipv6Blocks.clear();
        // After this the service no longer refers to the Session, and the caller may destroy it.
        sessions_.erase(session.id);
    }
    {
        // ended_ counts every session closed since construction; waitForEndedSessions compares
        // against that total.
        std::lock_guard lock(endedMutex_);
        ++ended_;
    }
    // Notified after endedMutex_ is released, so a woken waiter can take it at once.
    endedChanged_.notify_all();
}

bool HelperService::waitForEndedSessions(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(endedMutex_);
    // The predicate is rechecked on every wakeup, so spurious wakeups do not end the wait; false
    // means the count was still short when the timeout passed.
    return endedChanged_.wait_for(lock, timeout, [&] { return ended_ >= count; });
}

}  // namespace norvak::helper
