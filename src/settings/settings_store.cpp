/*
 * Moves the user's options between the registry and the option views. Stored values are loaded
 * into the controls, and each related ClientSettings field is then set from the control, not from
 * the stored value. Saving runs CheckMainOptions first and then writes independent groups. Every
 * registry access runs inside guarded(), so a std::exception ends only the current step or group,
 * and later steps still run. The saved area/line selection is read from and written to the machine
 * key through the registry interface directly, with failures mapped to nullopt or false.
 */
#include "settings/settings_store.h"

#include <exception>
#include <limits>

#include "holders/strings4.h"
#include "settings/languages.h"

namespace norvak::settings {
namespace {

// Switch texts kept in ClientSettings: "2" for on, "1" for off.
constexpr const char* kOn = "2";
constexpr const char* kOff = "1";

const char* onOff(bool ticked) {
    return ticked ? kOn : kOff;
}

// Runs one step; a registry failure (or any other) skips the rest of that step only.
template <typename Step>
void guarded(Step&& step) {
    // Only exceptions derived from std::exception are caught here; other thrown types propagate to
    // the caller.
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Warnings of the option checks, in check order.
constexpr Wording kBothAutomaticOptions{
    "自动换IP和自动重拨不能同时启用",
    "Auto redial and Auto Change IP cannot simultaneously enabled"};
// Listed in the same order as the checks in CheckMainOptions.
constexpr Wording kIntervalEmpty{"间隔时间不能为空", "Interval can not be empty"};
constexpr Wording kIntervalTooShort{"间隔时间不能小于30秒",
                                    "Interval Time cannot be less than 30 seconds"};
constexpr Wording kRedialEmpty{"自动重拨间隔时间不能为空", "auto redial Interval can not be empty"};
constexpr Wording kRedialTooShort{"自动重拨间隔时间不能小于15秒",
                                  "auto redial Interval Time cannot be less than 15 seconds"};
constexpr Wording kHotKeyEmpty{"热键不能为空", "Hotkey can not be empty"};

// Lower bounds applied to the parsed intervals: an auto-change interval of 29 is refused and 30 is
// accepted; a redial interval of 14 is refused and 15 is accepted.
constexpr long kShortestAutoChangeSeconds = 30;
constexpr long kShortestRedialSeconds = 15;

// kMachineSettingsKey begins with a backslash; dropping it gives "SOFTWARE\norvakredovi".
std::string machineKeyPath() {
    return std::string(kMachineSettingsKey).substr(1);
}

}  // namespace

// A linear, case-sensitive exact match, so "f6" or " F6" yields nullopt. The codes are the Windows
// virtual-key values for F6–F12, Home and End.
std::optional<unsigned> hotKeyVirtualKey(const std::string& name) {
    struct Key {
        const char* name;
        unsigned code;
    };
    static constexpr Key kKeys[] = {{"F6", 0x75},  {"F7", 0x76},   {"F8", 0x77},
                                    {"F9", 0x78},  {"F10", 0x79},  {"F11", 0x7A},
                                    {"F12", 0x7B}, {"HOME", 0x24}, {"END", 0x23}};
    for (const Key& key : kKeys) {
        if (name == key.name) return key.code;
    }
    return std::nullopt;
}

// Accepts an optional sign followed by at least one digit and nothing else. "", "+" and "12 " all
// give nullopt. The result fits a signed 32-bit range, so "-2147483648" is accepted and
// "2147483648" is refused.
std::optional<long> intervalValue(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The limit is INT32_MAX + 1 so that the negative minimum survives. Because of this early
        // stop, value times 10 never overflows long long.
        if (value > std::numeric_limits<std::int32_t>::max() + 1LL) return std::nullopt;
    }
    value = negative ? -value : value;
    // This catches the positive 2147483648, which passed the loop's limit only for the negative
    // case's sake.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<long>(value);
}

// Two guarded steps share one strings4, and the key is opened inside the first one. With no stored
// choice, radio "1" is selected while settings_.dnsChoice stays empty. Choice "1" clears the
// servers without reading selectdnsvalue. Every other choice reads the servers, but only choice
// "6" shows them in the typed-list edit.
void SettingsStore::LoadAdvancedOptions(AdvancedOptionsView& view) {
    holders::strings4 store(registry_);
    guarded([&] {
        store.SetRootKey(platform::RegistryRoot::CurrentUser);
        store.OpenRegKey(kUserSettingsKey, true);
        store.SetValueName("selectdnsindex");
        settings_.dnsChoice = store.ReadTextValue(false);
        if (settings_.dnsChoice.empty()) {
            view.selectDnsChoice("1");
            settings_.dnsServers.clear();
            return;
        }
        view.selectDnsChoice(settings_.dnsChoice);
        if (settings_.dnsChoice == "1") {
            settings_.dnsServers.clear();
            return;
        }
        store.SetValueName("selectdnsvalue");
        settings_.dnsServers = store.ReadTextValue(false);
        if (settings_.dnsChoice == "6") view.setDnsListText(settings_.dnsServers);
    });
    guarded([&] {
        // The check for the value comes first, so a missing value leaves the checkbox as it is.
        // minimizeOnConnect then follows the box either way.
        if (store.ValueExists("taskmincheck")) {
            store.SetValueName("taskmincheck");
            view.setTaskmincheck(store.ReadFlagValue());
        }
        settings_.minimizeOnConnect = onOff(view.taskmincheck());
    });
}

// Opening the key is its own guarded step; if it throws, the later steps still run. A stored text
// is applied only when it is non-empty, so the controls keep their initial texts otherwise.
void SettingsStore::LoadMainOptions(MainOptionsView& view) {
    holders::strings4 store(registry_);
    guarded([&] {
        store.SetRootKey(platform::RegistryRoot::CurrentUser);
        store.OpenRegKey(kUserSettingsKey, true);
    });
    auto readText = [&](const char* name) {
        store.SetValueName(name);
        return store.ReadTextValue(false);
    };
    auto readFlag = [&](const char* name) {
        store.SetValueName(name);
        return store.ReadFlagValue();
    };

    guarded([&] {
        settings_.dnsChoice = readText("selectdnsindex");
        if (!settings_.dnsChoice.empty() && settings_.dnsChoice != "1") {
            settings_.dnsServers = readText("selectdnsvalue");
        } else {
            settings_.dnsServers.clear();
        }
    });
    guarded([&] {
        if (std::string text = readText("acltime"); !text.empty()) view.setAcltime(text);
    });
    guarded([&] {
        // The stored flag can only tick this box; a stored false leaves its current state.
        if (readFlag("aclcheck")) view.setAclcheck(true);
        settings_.autoChangeOn = onOff(view.aclcheck());
        // While the option is off, autoChangeSeconds keeps whatever it held before.
        if (view.aclcheck()) settings_.autoChangeSeconds = view.acltime();
    });
    guarded([&] {
        if (std::string text = readText("shortcutname"); !text.empty()) view.setShortcutname(text);
    });
    guarded([&] {
        if (readFlag("shortcutkeycheck")) view.setShortcutkeycheck(true);
        if (view.shortcutkeycheck()) {
            settings_.hotKeyOn = kOn;
            settings_.hotKeyName = view.shortcutname();
            // A name without a virtual key still leaves hotKeyOn at "2", but no hot key is
            // registered.
            if (std::optional<unsigned> key = hotKeyVirtualKey(settings_.hotKeyName)) {
                view.SetHotKeyClick(*key);
            }
        } else {
            settings_.hotKeyOn = kOff;
            view.ReleaseHotKey();
        }
    });
    guarded([&] {
        // Unlike aclcheck, this box is set to the stored flag itself, so a stored false unticks
        // it.
        view.setAcldelcheck(readFlag("acldelcheck"));
        settings_.cacheCleanOn = onOff(view.acldelcheck());
    });
    guarded([&] {
        if (std::string text = readText("redialtime"); !text.empty()) view.setRedialtime(text);
    });
    guarded([&] {
        if (readFlag("redialcheck")) view.setRedialcheck(true);
        settings_.redialOn = onOff(view.redialcheck());
        if (view.redialcheck()) settings_.redialSeconds = view.redialtime();
    });
    guarded([&] {
        view.setStoplocalcheck(readFlag("stoplocalcheck"));
        settings_.localBlockOn = onOff(view.stoplocalcheck());
    });
}

// The first failing check shows its warning and returns false. Both interval checks run even when
// their options are unticked. Examples: acltime "29" gives kIntervalTooShort, "abc" gives the
// integer error, and "-5" parses but is too short.
bool SettingsStore::CheckMainOptions(MainOptionsView& view) {
    auto refuse = [&](const Wording& warning) {
        view.showWarning(PickWording(uiLanguage_.load(), warning));
        return false;
    };
    // A text that is not a decimal integer stops the check with the conversion error.
    auto notAnInteger = [&](const std::string& text) {
        // This message is not passed through PickWording, so it reads in English in every
        // interface language.
        view.showWarning("'" + text + "' is not a valid integer value");
        return false;
    };

    // Both options ticked is refused before any interval is looked at.
    if (view.aclcheck() && view.redialcheck()) return refuse(kBothAutomaticOptions);
    const std::string autoChange = view.acltime();
    if (autoChange.empty()) return refuse(kIntervalEmpty);
    std::optional<long> autoChangeValue = intervalValue(autoChange);
    if (!autoChangeValue) return notAnInteger(autoChange);
    if (*autoChangeValue < kShortestAutoChangeSeconds) return refuse(kIntervalTooShort);
    const std::string redial = view.redialtime();
    if (redial.empty()) return refuse(kRedialEmpty);
    std::optional<long> redialValue = intervalValue(redial);
    if (!redialValue) return notAnInteger(redial);
    if (*redialValue < kShortestRedialSeconds) return refuse(kRedialTooShort);
    if (view.shortcutname().empty()) return refuse(kHotKeyEmpty);
    return true;
}

// Each group opens the key through its own strings4. Inside a group, a throw skips the rest of
// that group, including its settings_ update. For example, a failed write of acltime leaves
// aclcheck unwritten and autoChangeOn unchanged, while the later groups still run.
bool SettingsStore::SaveMainOptions(MainOptionsView& view) {
    if (!CheckMainOptions(view)) return false;
    // Each group opens the key by itself and fails alone.
    auto group = [&](auto&& writes) {
        guarded([&] {
            holders::strings4 store(registry_);
            store.SetRootKey(platform::RegistryRoot::CurrentUser);
            store.OpenRegKey(kUserSettingsKey, true);
            writes(store);
        });
    };
    auto writeText = [](holders::strings4& store, const char* name, const std::string& text) {
        store.SetValueName(name);
        store.WriteTextValue(text);
    };
    auto writeFlag = [](holders::strings4& store, const char* name, bool flag) {
        store.SetValueName(name);
        store.WriteFlagValue(flag);
    };

    group([&](holders::strings4& store) {
        writeText(store, "acltime", view.acltime());
        writeFlag(store, "aclcheck", view.aclcheck());
        settings_.autoChangeOn = onOff(view.aclcheck());
        if (view.aclcheck()) settings_.autoChangeSeconds = view.acltime();
    });
    group([&](holders::strings4& store) {
        writeText(store, "shortcutname", view.shortcutname());
        writeFlag(store, "shortcutkeycheck", view.shortcutkeycheck());
        if (view.shortcutkeycheck()) {
            settings_.hotKeyOn = kOn;
            settings_.hotKeyName = view.shortcutname();
            if (std::optional<unsigned> key = hotKeyVirtualKey(settings_.hotKeyName)) {
                view.SetHotKeyClick(*key);
            }
        } else {
            settings_.hotKeyOn = kOff;
            view.ReleaseHotKey();
        }
    });
    group([&](holders::strings4& store) {
        writeFlag(store, "acldelcheck", view.acldelcheck());
        settings_.cacheCleanOn = onOff(view.acldelcheck());
    });
    group([&](holders::strings4& store) {
        writeText(store, "redialtime", view.redialtime());
        writeFlag(store, "redialcheck", view.redialcheck());
        settings_.redialOn = onOff(view.redialcheck());
        if (view.redialcheck()) settings_.redialSeconds = view.redialtime();
    });
    group([&](holders::strings4& store) {
        writeFlag(store, "stoplocalcheck", view.stoplocalcheck());
        settings_.localBlockOn = onOff(view.stoplocalcheck());
    });
    return true;
}

// Values that are absent become empty texts through value_or. Any std::exception, including from
// openKey, gives nullopt.
std::optional<SavedSelection> SettingsStore::readSavedSelection() {
    try {
        const std::string path = machineKeyPath();
        if (!registry_.openKey(platform::RegistryRoot::LocalMachine, path, true)) {
            return std::nullopt;
        }
        SavedSelection saved;
        saved.area = registry_.readText(platform::RegistryRoot::LocalMachine, path, "AREACombobox2")
                         .value_or(std::string());
        saved.line = registry_.readText(platform::RegistryRoot::LocalMachine, path, "IPCombobox2")
                         .value_or(std::string());
        return saved;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The area is written before the line. If the line write throws, false is returned while the new
// area stays written.
bool SettingsStore::writeSavedSelection(int areaIndex, int lineIndex) {
    try {
        const std::string path = machineKeyPath();
        if (!registry_.openKey(platform::RegistryRoot::LocalMachine, path, true)) return false;
        registry_.writeText(platform::RegistryRoot::LocalMachine, path, "AREACombobox2",
                            std::to_string(areaIndex));
        registry_.writeText(platform::RegistryRoot::LocalMachine, path, "IPCombobox2",
                            std::to_string(lineIndex));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace norvak::settings
