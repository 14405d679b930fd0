#pragma once

#include <chrono>

namespace norvak::connection {

// The window's message processing as the connection steps use it.
class EventPump {
  public:
    virtual ~EventPump() = default;
    // Lets pending window messages be processed once.
    virtual void processPendingEvents() = 0;
    // Waits `duration` while processing window messages; returns early when the program
    // is terminating.
    virtual void WaitResponsive(std::chrono::milliseconds duration) = 0;
};

// The Qt event loop of the calling thread.
class QtEventPump : public EventPump {
  public:
    void processPendingEvents() override;
    void WaitResponsive(std::chrono::milliseconds duration) override;
};

}  // namespace norvak::connection
