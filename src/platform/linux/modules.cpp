#include "platform/modules.h"

#include <dlfcn.h>

#include <string>

namespace norvak::platform {

void* moduleSymbol(const char* module, const char* symbol) {
    // A bare file name: the dynamic loader looks in the program's RUNPATH (the build's
    // module folder, or /usr/lib/norvak in the package), never in the working directory.
    const std::string file = "lib" + std::string(module) + ".so";
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, symbol) : nullptr;
}

}  // namespace norvak::platform
