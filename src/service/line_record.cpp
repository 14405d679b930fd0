/*
 * Implements ps's single-buffer field store and builds a record from the value of a line-list
 * entry.
 */
#include "service/line_record.h"

#include "service/descramble.h"
#include "util/strings.h"

namespace norvak::service {

void ps::setField(Field f, std::string_view text) {
    const std::uint32_t begin = f == 0 ? 0 : ends_[f - 1];
    const std::uint32_t length = ends_[f] - begin;
    text_.replace(begin, length, text);
    // Unsigned wrap-around handles shrinking: replacing 5 bytes with 2 gives 2^32-3, and adding
    // that lowers each later end by 3.
    const auto grown = static_cast<std::uint32_t>(text.size()) - length;  // modulo 2^32
    for (std::size_t i = f; i < kFieldCount; ++i) ends_[i] += grown;
}

ps ParseLineValue(std::string_view name, const std::string& value) {
    util::SplitFiveResult fields = util::splitFive(value, ",");
    // fields[3] holds two codes joined by "|": the first becomes l2tpstatus and the second becomes
    // mode.
    util::SplitFiveResult codes = util::splitFive(fields[3], "|");
    const std::string ip = DecodeLineAddress(fields[0]);
    ps line;
    line.reserve(ip.size() + name.size() + fields[1].size() + codes[0].size() + fields[2].size() +
                 codes[1].size() + fields[4].size() + 2);
    // Filled in buffer order, so each field is appended once.
    line.setIp(ip);
    line.setName(name);
    line.setOnlinerate(fields[1]);
    line.setL2tpstatus(codes[0]);
    line.setMarknum(fields[2]);
    line.setMode(codes[1]);
    line.setModekey(fields[4]);
    line.setDelay("NA");
    return line;
}

}  // namespace norvak::service
