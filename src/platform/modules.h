#pragma once

namespace norvak::platform {

// The function `symbol` of one of the program's own modules, `module` (a base name such as
// "norvak_pages"): libraries it loads when a feature is first used rather than at every
// start. The module is looked for only where the build or the package placed it (the
// program's library path), loaded once and kept. Null when the module or the symbol is
// missing.
void* moduleSymbol(const char* module, const char* symbol);

}  // namespace norvak::platform
