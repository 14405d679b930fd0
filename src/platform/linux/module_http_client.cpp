/*
 * Forwards HTTP requests to a client made by the HTTP module's factory, which client() loads on
 * the first get or postForm. Both calls share one once_flag, so concurrent first requests load the
 * module only once. A failed load is never retried, and every later request returns nullopt.
 */
#include "platform/linux/module_http_client.h"

#include <dlfcn.h>

#include <iostream>

namespace norvak::platform {

ModuleHttpClient::~ModuleHttpClient() = default;

HttpClient* ModuleHttpClient::client() {
    std::call_once(loaded_, [this] {
        // A bare file name: the loader looks in the program's RUNPATH, never in the working
        // directory. The module stays loaded until the process ends.
        void* module = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto make = module ? reinterpret_cast<decltype(&norvak_make_http_client)>(
                                       dlsym(module, "norvak_make_http_client"))
                                 : nullptr;
        if (make) {
            client_.reset(make());
        } else {
            // dlerror reports both a failed dlopen and a missing symbol; when it gives nothing,
            // the module's file name is printed instead.
            const char* reason = dlerror();
            std::cerr << "norvak: no HTTP requests: " << (reason ? reason : module_.c_str())
                      << std::endl;
        }
    });
    return client_.get();
}

std::optional<std::string> ModuleHttpClient::get(const std::string& url,
                                                 const HttpOptions& options) {
    HttpClient* inner = client();
    return inner ? inner->get(url, options) : std::nullopt;
}

std::optional<std::string> ModuleHttpClient::postForm(const std::string& url,
                                                      const std::string& body,
                                                      const HttpOptions& options) {
    HttpClient* inner = client();
    return inner ? inner->postForm(url, body, options) : std::nullopt;
}

}  // namespace norvak::platform
