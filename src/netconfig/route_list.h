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
// the first one or two entries; only entries with a destination count.
class Tmyrouters {
  public:
    explicit Tmyrouters(std::size_t size = 0) : entries_(size) {}

    std::size_t size() const { return entries_.size(); }
    void resize(std::size_t size) { entries_.resize(size); }
    const Tmyrouter& operator[](std::size_t i) const { return entries_[i]; }

    // Clears the destination of every entry.
    void clear() {
        for (auto& entry : entries_) entry.destionation.clear();
    }
    // Sets entry i, growing the list when it is shorter.
    void set(std::size_t i, Tmyrouter entry) {
        if (i >= entries_.size()) entries_.resize(i + 1);
        entries_[i] = std::move(entry);
    }
    // Whether entry 0 exists and has a destination.
    bool firstFilled() const { return !entries_.empty() && !entries_[0].destionation.empty(); }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<Tmyrouter> entries_;
};

}  // namespace norvak::netconfig
