#pragma once

#include <functional>
#include <optional>
#include <string>

namespace norvak::platform {

// The change-IP hot key: one system-wide key, without modifiers, that reaches the client
// while it runs, also when its window is hidden in the tray. Keys are named by the
// virtual key codes of the hot key table (F6..F12: 0x75..0x7B, HOME: 0x24, END: 0x23).
class HotKeys {
  public:
    enum class Result {
        Registered,
        UnknownKey,   // not a key of the table: nothing is registered
        Taken,        // another program holds the key: nothing is registered
        Unavailable,  // this desktop offers no global hot key
    };

    virtual ~HotKeys() = default;

    // Runs on the user-interface thread, after the event that carried the key press.
    virtual void setHandler(std::function<void()> pressed) = 0;
    // Where the desktop answers a registration only after registerKey returned (the
    // portal), runs on the user-interface thread when it assigned nothing to the key.
    // Ports whose answer is registerKey's result never call it.
    virtual void setRefusedHandler(std::function<void(unsigned virtualKey)>) {}
    // Registers the key in place of an earlier one; the same key again changes nothing.
    virtual Result registerKey(unsigned virtualKey) = 0;
    // Removes the registered key, if any.
    virtual void release() = 0;
    // Whether this desktop can have a global hot key at all.
    virtual bool available() const = 0;
};

// The table's key name for a virtual key code ("F8", "HOME"), or nullopt.
std::optional<std::string> hotKeyName(unsigned virtualKey);

}  // namespace norvak::platform

namespace norvak::platform {

// A desktop without any global hot key service.
class UnavailableHotKeys : public HotKeys {
  public:
    void setHandler(std::function<void()>) override {}
    Result registerKey(unsigned virtualKey) override {
        return hotKeyName(virtualKey) ? Result::Unavailable : Result::UnknownKey;
    }
    void release() override {}
    bool available() const override { return false; }
};

}  // namespace norvak::platform
