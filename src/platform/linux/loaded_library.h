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

}  // namespace norvak::platform
