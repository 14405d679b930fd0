#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvak::service {

// One line of the line list as a node of the line tree holds it. The ten texts live in one
// buffer, each field an end offset into it, so a record costs one allocation, not ten;
// a list of 100,000 lines stays small. Views returned by the accessors are valid until the
// record changes.
class ps {
  public:
    std::string_view ip() const { return field(kIp); }      // server address, clear text
    std::string_view name() const { return field(kName); }  // line name (the entry name)
    // "NA" until measured, then milliseconds or a failure text
    std::string_view delay() const { return field(kDelay); }
    std::string_view lostpacket() const { return field(kLostpacket); }  // not filled by the client
    std::string_view sendtimes() const { return field(kSendtimes); }    // not filled by the client
    std::int32_t losttimes() const { return losttimes_; }
    std::string_view onlinerate() const { return field(kOnlinerate); }
    // "1" user's mode choice, "2" mode one only, "3" mode two only
    std::string_view l2tpstatus() const { return field(kL2tpstatus); }
    // line type code: how the dial credentials are obtained
    std::string_view marknum() const { return field(kMarknum); }
    std::string_view mode() const { return field(kMode); }        // "2" relay line, else ordinary
    std::string_view modekey() const { return field(kModekey); }  // relay exit pattern

    void setIp(std::string_view text) { setField(kIp, text); }
    void setName(std::string_view text) { setField(kName, text); }
    void setDelay(std::string_view text) { setField(kDelay, text); }
    void setLostpacket(std::string_view text) { setField(kLostpacket, text); }
    void setSendtimes(std::string_view text) { setField(kSendtimes, text); }
    void setLosttimes(std::int32_t count) { losttimes_ = count; }
    void setOnlinerate(std::string_view text) { setField(kOnlinerate, text); }
    void setL2tpstatus(std::string_view text) { setField(kL2tpstatus, text); }
    void setMarknum(std::string_view text) { setField(kMarknum, text); }
    void setMode(std::string_view text) { setField(kMode, text); }
    void setModekey(std::string_view text) { setField(kModekey, text); }
    // Room for `bytes` of text in all, so a record filled field by field allocates once.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }

  private:
    // Buffer order: the delay, the only field that changes after the fill, comes last,
    // so a new latency result only rewrites the buffer's tail.
    enum Field : std::size_t {
        kIp,
        kName,
        kOnlinerate,
        kL2tpstatus,
        kMarknum,
        kMode,
        kModekey,
        kLostpacket,
        kSendtimes,
        kDelay,
        kFieldCount
    };

    std::string_view field(Field f) const {
        const std::uint32_t begin = f == 0 ? 0 : ends_[f - 1];
        return std::string_view(text_).substr(begin, ends_[f] - begin);
    }
    void setField(Field f, std::string_view text);

    std::string text_;
    std::array<std::uint32_t, kFieldCount> ends_{};
    std::int32_t losttimes_ = 0;
};

// Builds the record of the entry `name` = `value`: five fields separated by ",", split
// by the backend's rule, so an empty field in the middle moves the later ones forward.
ps ParseLineValue(std::string_view name, const std::string& value);

}  // namespace norvak::service
