#pragma once

#include <filesystem>

namespace norvak::netconfig {

// The client writes no route script, but removes "delroute.bat" and "route.bat" from the
// program's directory at close, whether or not they exist; failures are ignored.
void deleteRouteScripts(const std::filesystem::path& programDir);

}  // namespace norvak::netconfig
