#include "service/line_record.h"

#include "service/descramble.h"
#include "util/strings.h"

namespace norvak::service {

ps ParseLineValue(const std::string& name, const std::string& value) {
    util::SplitFiveResult fields = util::splitFive(value, ",");
    ps line;
    line.ip = DecodeLineAddress(fields[0]);
    line.name = name;
    line.delay = "NA";
    line.onlinerate = fields[1];
    line.marknum = fields[2];
    util::SplitFiveResult codes = util::splitFive(fields[3], "|");
    line.l2tpstatus = codes[0];
    line.mode = codes[1];
    line.modekey = fields[4];
    return line;
}

}  // namespace norvak::service
