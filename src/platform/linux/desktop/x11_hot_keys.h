#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>

#include "platform/hot_keys.h"

struct xcb_connection_t;

namespace norvak::platform {

// The hot key on an X11 desktop: a passive grab of the key on every root window, once
// for each combination of the lock modifiers (NumLock, CapsLock), so that the key works
// whatever lock is on. The presses arrive on Qt's own X connection and are read by a
// native event filter, so they come while the window is hidden. The key's auto-repeat is
// not a new press. Needs a QGuiApplication on the xcb platform.
class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter {
  public:
    // Null connection: none of Qt's (not on X11).
    X11HotKeys();
    ~X11HotKeys() override;

    void setHandler(std::function<void()> pressed) override { handler_ = std::move(pressed); }
    Result registerKey(unsigned virtualKey) override;
    void release() override;
    bool available() const override { return connection_ != nullptr; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::vector<std::uint8_t> keycodesOf(std::uint32_t keysym) const;
    std::uint16_t numLockMask() const;
    std::vector<std::uint16_t> lockCombinations() const;
    void ungrab();

    QObject receiver_;  // queued presses die with the object
    xcb_connection_t* connection_ = nullptr;
    std::vector<std::uint32_t> roots_;
    std::function<void()> handler_;
    unsigned virtualKey_ = 0;  // 0: none registered
    std::vector<std::uint8_t> keycodes_;
    std::uint16_t numLock_ = 0;
    std::uint32_t lastReleaseTime_ = 0;
    std::uint8_t lastReleaseKeycode_ = 0;
};

}  // namespace norvak::platform
