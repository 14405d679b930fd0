#pragma once

namespace norvak::connection {

// Sets a flag for the life of a scope and clears it however the scope is left: the guards
// against a procedure starting again inside itself while it lets window messages through.
class ScopedFlag {
  public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

  private:
    bool& flag_;
};

}  // namespace norvak::connection
