#pragma once

#include <cstdint>
#include <string>

namespace norvak::service {

// One line of the line list as a node of the line tree holds it.
struct ps {
    std::string ip;          // server address, clear text
    std::string name;        // line name (the entry name)
    std::string delay;       // "NA" until measured, then milliseconds or a failure text
    std::string lostpacket;  // not filled by the client
    std::string sendtimes;   // not filled by the client
    std::int32_t losttimes = 0;
    std::string onlinerate;
    std::string l2tpstatus;  // "1" user's mode choice, "2" mode one only, "3" mode two only
    std::string marknum;     // line type code: how the dial credentials are obtained
    std::string mode;        // "2" relay line, anything else ordinary
    std::string modekey;     // relay exit pattern
};

// Builds the record of the entry `name` = `value`: five fields separated by ",", split
// by the backend's rule, so an empty field in the middle moves the later ones forward.
ps ParseLineValue(const std::string& name, const std::string& value);

}  // namespace norvak::service
