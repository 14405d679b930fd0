/*
 * Deletes the two script files from the program folder; the error_code overloads keep a missing
 * file or a failed removal from throwing.
 */
#include "netconfig/route_scripts.h"

namespace norvak::netconfig {

void deleteRouteScripts(const std::filesystem::path& programDir) {
    std::error_code ignored;
    std::filesystem::remove(programDir / "delroute.bat", ignored);
    std::filesystem::remove(programDir / "route.bat", ignored);
}

}  // namespace norvak::netconfig
