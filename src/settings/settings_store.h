#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace norvak::settings {

// Registry locations of the client's settings.
inline constexpr const char* kUserSettingsKey = "Software\\norvakredovi";
inline constexpr const char* kMachineSettingsKey = "\\SOFTWARE\\norvakredovi";

// The in-memory copy of the user's options, used on the user-interface thread. Switches
// hold "2" (on) or "1" (off); before the first load every field is "", read as off.
struct ClientSettings {
    std::string autoChangeOn;
    std::string autoChangeSeconds;
    std::string cacheCleanOn;
    std::string hotKeyOn;
    std::string hotKeyName;
    std::string redialOn;
    std::string redialSeconds;
    std::string localBlockOn;
    std::string minimizeOnConnect;
    std::string dnsChoice;
    std::string dnsServers;
};

// Initial texts of the option controls, kept when nothing is stored.
inline constexpr const char* kDefaultAutoChangeSeconds = "180";
inline constexpr const char* kDefaultRedialSeconds = "30";
inline constexpr const char* kDefaultHotKeyName = "F6";
inline constexpr const char* kDefaultTypedDnsList = "202.96.128.86,202.96.134.33";

// The options group sGroupBox1 of the main window, plus the hot key actions the options
// drive (registered and released by the automatic change subsystem).
class MainOptionsView {
  public:
    virtual ~MainOptionsView() = default;
    virtual bool aclcheck() const = 0;
    virtual void setAclcheck(bool ticked) = 0;
    virtual std::string acltime() const = 0;
    virtual void setAcltime(const std::string& text) = 0;
    virtual bool shortcutkeycheck() const = 0;
    virtual void setShortcutkeycheck(bool ticked) = 0;
    virtual std::string shortcutname() const = 0;
    virtual void setShortcutname(const std::string& text) = 0;
    virtual bool acldelcheck() const = 0;
    virtual void setAcldelcheck(bool ticked) = 0;
    virtual bool redialcheck() const = 0;
    virtual void setRedialcheck(bool ticked) = 0;
    virtual std::string redialtime() const = 0;
    virtual void setRedialtime(const std::string& text) = 0;
    virtual bool stoplocalcheck() const = 0;
    virtual void setStoplocalcheck(bool ticked) = 0;

    // Warning box: warning icon, one OK button, the application title as caption.
    virtual void showWarning(const std::string& text) = 0;
    // Registers the change-IP hot key with this virtual key code (SetHotKeyClick).
    virtual void SetHotKeyClick(unsigned virtualKey) = 0;
    // Removes the registered change-IP hot key, if any (ReleaseHotKey).
    virtual void ReleaseHotKey() = 0;
};

// The controls of the advanced settings dialog that the stored values set.
class AdvancedOptionsView {
  public:
    virtual ~AdvancedOptionsView() = default;
    // Selects the radio button of DNS choice "1" .. "6".
    virtual void selectDnsChoice(const std::string& choice) = 0;
    // The typed-list edit dnsiptxt.
    virtual void setDnsListText(const std::string& text) = 0;
    virtual void setTaskmincheck(bool ticked) = 0;
    virtual bool taskmincheck() const = 0;
};

// The saved selection of the machine settings key, as stored texts.
struct SavedSelection {
    std::string area;  // AREACombobox2
    std::string line;  // IPCombobox2
};

// The virtual key of a hot key name ("F6" .. "F12", "HOME", "END"); nullopt otherwise.
std::optional<unsigned> hotKeyVirtualKey(const std::string& name);

// An interval text as the checks read it: a decimal integer (optional sign, digits only,
// no blanks, 32 bits), or nullopt.
std::optional<long> intervalValue(const std::string& text);

// Loads, checks and saves the user's options over the registry, filling ClientSettings.
// Every registry step is guarded by itself: a failure skips that step, nothing is shown.
class SettingsStore {
  public:
    SettingsStore(platform::Registry& registry, ClientSettings& settings,
                  const std::atomic<int>& uiLanguage)
        : registry_(registry), settings_(settings), uiLanguage_(uiLanguage) {}

    // The advanced dialog's values: selectdnsindex, selectdnsvalue, taskmincheck.
    void LoadAdvancedOptions(AdvancedOptionsView& view);
    // The DNS choice and the main window's options, step by step.
    void LoadMainOptions(MainOptionsView& view);
    // The checks of the options, stopping at the first failure with its warning shown.
    bool CheckMainOptions(MainOptionsView& view);
    // CheckMainOptions, then the five groups of writes; false when the check failed.
    bool SaveMainOptions(MainOptionsView& view);

    // The saved area and line indexes from the machine settings key (created when
    // missing); nullopt when the key cannot be opened or a value has the wrong type.
    std::optional<SavedSelection> readSavedSelection();
    // Writes both indexes as decimal texts; false (and nothing shown) when refused.
    bool writeSavedSelection(int areaIndex, int lineIndex);

  private:
    platform::Registry& registry_;
    ClientSettings& settings_;
    const std::atomic<int>& uiLanguage_;
};

}  // namespace norvak::settings
