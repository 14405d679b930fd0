#pragma once

#include <cstdint>
#include <random>

namespace norvak::platform {

// Uniform random choices.
class Random {
  public:
    virtual ~Random() = default;
    // A number in 0 .. bound - 1, each with the same probability; 0 when bound is 0.
    virtual std::uint32_t below(std::uint32_t bound) = 0;
};

// A Mersenne twister; seeded from the system's entropy source unless a seed is given
// (tests give one so that a run of draws repeats).
class TwisterRandom : public Random {
  public:
    TwisterRandom() : engine_(std::random_device{}()) {}
    explicit TwisterRandom(std::uint32_t seed) : engine_(seed) {}

    std::uint32_t below(std::uint32_t bound) override {
        if (bound == 0) return 0;
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }

  private:
    std::mt19937 engine_;
};

}  // namespace norvak::platform
