#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/random.h"
#include "service/line_list.h"

namespace norvak::connection {

// What the connect procedure dials for a line.
struct ResolvedLine {
    std::string serverAddress;
    std::string lineType;  // marknum of the line or of the chosen exit
    std::string modeCode;  // "1" user's choice, "2" mode one only, "3" mode two only, or ""
};

// The delimited-list rule of relay patterns: an item ends at `delimiter` or at a blank or
// control character, blanks around items are skipped, an item in double quotes may hold
// both (a doubled quote stands for one), and adjacent or trailing delimiters give empty
// items.
std::vector<std::string> delimitedItems(const std::string& text, char delimiter);

// An eligible exit of a relay line: an ordinary line of the list and its weight, the
// number of the pattern's groups that it matches.
struct RelayExit {
    const service::LineEntry* line = nullptr;
    std::uint64_t weight = 0;
};

// The eligible exits of a relay pattern over the whole list, in document order, each line
// once with its weight (a line matching two groups is drawn twice as often). An area whose
// name repeats an earlier one is not read again (lookups find the first). Identical groups
// are matched once and counted by their number, so the work is linear in the list's size
// for any number of repeated groups. Throws ConnectError when a line's protocol or kind is
// not a decimal integer.
std::vector<RelayExit> relayExits(const service::LineListDocument& lineList,
                                  const std::string& modekey);

// "address,type,protocol" of an exit, the address descrambled.
std::string exitText(const RelayExit& exit);

// Resolves a line value (a relay line to one exit drawn at random). Empty when a relay
// line has no exit. Throws ConnectError on a number field that is not a decimal integer.
std::optional<ResolvedLine> resolveLine(const service::LineListDocument& lineList,
                                        const std::string& value, platform::Random& random);

}  // namespace norvak::connection
