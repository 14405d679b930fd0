// libcurl loaded on the first request instead of at program start. The library and the two
// dozen it depends on (TLS, Kerberos, LDAP, SSH, IDN ...) would otherwise be loaded and
// relocated before the login window can appear, although no request is made until the
// user logs in. The functions the HTTP client uses are defined here and forward to the
// library; curl_global_init is remembered and run when the library is loaded. A function
// of libcurl that is not forwarded here is missing at link time: add it to CurlLibrary.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

#include "platform/linux/loaded_library.h"

namespace {

using norvak::platform::bindSymbol;

std::atomic<long> globalInitFlags{CURL_GLOBAL_DEFAULT};

struct CurlLibrary {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    bool loaded = false;
};

CurlLibrary load() {
    CurlLibrary library;
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return library;
    decltype(&::curl_global_init) globalInit = nullptr;
    const bool complete = bindSymbol(handle, "curl_global_init", globalInit) &&
                          bindSymbol(handle, "curl_easy_init", library.easyInit) &&
                          bindSymbol(handle, "curl_easy_setopt", library.easySetopt) &&
                          bindSymbol(handle, "curl_easy_perform", library.easyPerform) &&
                          bindSymbol(handle, "curl_easy_getinfo", library.easyGetinfo) &&
                          bindSymbol(handle, "curl_easy_cleanup", library.easyCleanup) &&
                          bindSymbol(handle, "curl_slist_append", library.slistAppend) &&
                          bindSymbol(handle, "curl_slist_free_all", library.slistFreeAll) &&
                          bindSymbol(handle, "curl_easy_strerror", library.easyStrerror) &&
                          bindSymbol(handle, "curl_easy_reset", library.easyReset);
    // Without every function no request can be made: easy handles are never created.
    library.loaded = complete && globalInit(globalInitFlags.load()) == CURLE_OK;
    return library;
}

// Loaded once, by the first thread that needs it; the others wait for it.
const CurlLibrary& library() {
    static const CurlLibrary loaded = load();
    return loaded;
}

}  // namespace

// curl's header declares the variadic functions with an enum as their last named
// parameter; that enum is int-sized, so va_start over it is sound, whatever clang says.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) {
    globalInitFlags = flags;
    return CURLE_OK;
}

CURL* curl_easy_init() {
    const CurlLibrary& curl = library();
    return curl.loaded ? curl.easyInit() : nullptr;
}

// The handles below come from curl_easy_init, so the library is loaded.

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    // An option's number tells the type of its one argument.
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = library().easySetopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = library().easySetopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Function = void (*)();
        result = library().easySetopt(handle, option, va_arg(args, Function));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = library().easySetopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = library().easySetopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    return library().easyPerform(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* target = va_arg(args, void*);  // every query writes through one pointer
    va_end(args);
    return library().easyGetinfo(handle, info, target);
}

void curl_easy_cleanup(CURL* handle) {
    if (handle) library().easyCleanup(handle);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlLibrary& curl = library();
    return curl.loaded ? curl.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list) library().slistFreeAll(list);
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlLibrary& curl = library();
    return curl.loaded ? curl.easyStrerror(code) : "libcurl could not be loaded";
}

void curl_easy_reset(CURL* handle) {
    if (handle) library().easyReset(handle);
}

void curl_global_cleanup() {}  // the library stays loaded until the process ends

}  // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
