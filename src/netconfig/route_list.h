#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace norvak::netconfig {

// One route as dotted texts; an empty destination marks a free entry.
struct Tmyrouter {
    std::string destionation;
    std::string mask;
    std::string gateway;
};

// A route list of a fixed number of entries. Filling it clears every destination and sets
// the first one or two entries; only entries with a destination count. The entries past
// the last one ever set are free and hold nothing, so they take no memory: a list of
// 20,000 entries costs what its few set entries cost.
class Tmyrouters {
  public:
    explicit Tmyrouters(std::size_t size = 0) : size_(size) {}

    std::size_t size() const { return size_; }
    const Tmyrouter& operator[](std::size_t i) const {
        static const Tmyrouter kFree;
        return i < stored_.size() ? stored_[i] : kFree;
    }

    // Clears the destination of every entry.
    void clear() {
        for (auto& entry : stored_) entry.destionation.clear();
    }
    // Sets entry i, growing the list when it is shorter.
    void set(std::size_t i, Tmyrouter entry) {
        if (i >= stored_.size()) stored_.resize(i + 1);
        if (i >= size_) size_ = i + 1;
        stored_[i] = std::move(entry);
    }
    // Whether entry 0 exists and has a destination.
    bool firstFilled() const { return !stored_.empty() && !stored_[0].destionation.empty(); }

    // The entries up to the last one ever set; every entry after them is free.
    auto begin() const { return stored_.begin(); }
    auto end() const { return stored_.end(); }

  private:
    std::size_t size_;
    std::vector<Tmyrouter> stored_;
};

}  // namespace norvak::netconfig
