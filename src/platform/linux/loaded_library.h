#pragma once

#include <dlfcn.h>

namespace norvak::platform {

// Points `function` at the symbol `name` of a library opened with dlopen; false when the
// library has no such symbol. For the libraries the program loads on first use.
template <typename Function>
bool bindSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The symbol `name` of one of the program's own modules, `library`, which the dynamic loader
// finds through the program's library path (RUNPATH: the build's module folder, or the
// package's). Null when the module or the symbol is missing. The module stays loaded.
inline void* moduleSymbol(const char* library, const char* name) {
    void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return module ? dlsym(module, name) : nullptr;
}

}  // namespace norvak::platform
