#pragma once

#include "platform/hot_keys.h"

namespace norvak::platform {

// A hot key that only a test (or nobody, in the demo) presses.
class SimHotKeys : public HotKeys {
  public:
    void setHandler(std::function<void()> pressed) override { handler_ = std::move(pressed); }
    void setRefusedHandler(std::function<void(unsigned)> refused) override {
        refused_ = std::move(refused);
    }
    Result registerKey(unsigned virtualKey) override {
        if (!hotKeyName(virtualKey)) return Result::UnknownKey;
        if (virtualKey == takenKey) return Result::Taken;
        registered = virtualKey;
        return Result::Registered;
    }
    void release() override {
        registered.reset();
        ++releases;
    }
    bool available() const override { return offered; }

    // The registered key is pressed: the handler runs, as the desktop would run it.
    void press() {
        if (registered && handler_) handler_();
    }

    // The desktop answers later that it assigned nothing to the registered key.
    void refuse() {
        if (registered && refused_) refused_(*registered);
    }

    std::optional<unsigned> registered;
    std::optional<unsigned> takenKey;  // a key another program holds
    bool offered = true;
    int releases = 0;

  private:
    std::function<void()> handler_;
    std::function<void(unsigned)> refused_;
};

}  // namespace norvak::platform
