#pragma once

#include <utility>

#include "platform/uplink_watcher.h"

namespace norvak::platform {

// An uplink a test (or the demo) moves by hand: announce() tells the watcher's user at
// once, on the caller's thread, when the facts differ from the last ones.
class SimUplinkWatcher : public UplinkWatcher {
  public:
    void start(Changed changed) override {
        changed_ = std::move(changed);
        if (changed_) changed_(facts_);
    }
    void stop() override { changed_ = nullptr; }
    void announce(const UplinkFacts& facts) {
        if (facts == facts_) return;
        facts_ = facts;
        if (changed_) changed_(facts_);
    }
    const UplinkFacts& facts() const { return facts_; }

  private:
    Changed changed_;
    UplinkFacts facts_;
};

}  // namespace norvak::platform
