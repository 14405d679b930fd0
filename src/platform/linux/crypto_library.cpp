// libcrypto loaded on first use instead of at program start: only the remembered password
// needs it, and loading and relocating it before the login window appears would cost every
// start. The functions the secret box uses are defined here and forward to the library; a
// function of libcrypto that is not forwarded here is missing at link time: add it below.
// Without the library each of them fails as libcrypto reports failure, so the secret box
// protects and reveals nothing.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/linux/loaded_library.h"

namespace {

using norvak::platform::bindSymbol;

struct CryptoLibrary {
    decltype(&::EVP_CIPHER_CTX_new) cipherContextNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) cipherContextFree = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) cipherContextControl = nullptr;
    decltype(&::EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&::EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal = nullptr;
    decltype(&::EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&::EVP_DecryptUpdate) decryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) decryptFinal = nullptr;
    decltype(&::EVP_aes_256_gcm) aes256Gcm = nullptr;
    decltype(&::EVP_EncodeBlock) encodeBlock = nullptr;
    decltype(&::EVP_DecodeBlock) decodeBlock = nullptr;
    decltype(&::RAND_bytes) randomBytes = nullptr;
    bool loaded = false;
};

CryptoLibrary load() {
    CryptoLibrary library;
    void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return library;
    library.loaded = bindSymbol(handle, "EVP_CIPHER_CTX_new", library.cipherContextNew) &&
                     bindSymbol(handle, "EVP_CIPHER_CTX_free", library.cipherContextFree) &&
                     bindSymbol(handle, "EVP_CIPHER_CTX_ctrl", library.cipherContextControl) &&
                     bindSymbol(handle, "EVP_EncryptInit_ex", library.encryptInit) &&
                     bindSymbol(handle, "EVP_EncryptUpdate", library.encryptUpdate) &&
                     bindSymbol(handle, "EVP_EncryptFinal_ex", library.encryptFinal) &&
                     bindSymbol(handle, "EVP_DecryptInit_ex", library.decryptInit) &&
                     bindSymbol(handle, "EVP_DecryptUpdate", library.decryptUpdate) &&
                     bindSymbol(handle, "EVP_DecryptFinal_ex", library.decryptFinal) &&
                     bindSymbol(handle, "EVP_aes_256_gcm", library.aes256Gcm) &&
                     bindSymbol(handle, "EVP_EncodeBlock", library.encodeBlock) &&
                     bindSymbol(handle, "EVP_DecodeBlock", library.decodeBlock) &&
                     bindSymbol(handle, "RAND_bytes", library.randomBytes);
    return library;
}

// Loaded once, by the first thread that needs it; the others wait for it.
const CryptoLibrary& library() {
    static const CryptoLibrary loaded = load();
    return loaded;
}

}  // namespace

extern "C" {

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() {
    return library().loaded ? library().cipherContextNew() : nullptr;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context) {
    if (context && library().loaded) library().cipherContextFree(context);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* context, int type, int arg, void* ptr) {
    return library().loaded ? library().cipherContextControl(context, type, arg, ptr) : 0;
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                       const unsigned char* key, const unsigned char* iv) {
    return library().loaded ? library().encryptInit(context, cipher, engine, key, iv) : 0;
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength,
                      const unsigned char* in, int inLength) {
    return library().loaded ? library().encryptUpdate(context, out, outLength, in, inLength) : 0;
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength) {
    return library().loaded ? library().encryptFinal(context, out, outLength) : 0;
}

int EVP_DecryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                       const unsigned char* key, const unsigned char* iv) {
    return library().loaded ? library().decryptInit(context, cipher, engine, key, iv) : 0;
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength,
                      const unsigned char* in, int inLength) {
    return library().loaded ? library().decryptUpdate(context, out, outLength, in, inLength) : 0;
}

int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength) {
    return library().loaded ? library().decryptFinal(context, out, outLength) : 0;
}

const EVP_CIPHER* EVP_aes_256_gcm() {
    return library().loaded ? library().aes256Gcm() : nullptr;
}

int EVP_EncodeBlock(unsigned char* out, const unsigned char* in, int length) {
    if (!library().loaded) {
        *out = 0;
        return 0;
    }
    return library().encodeBlock(out, in, length);
}

int EVP_DecodeBlock(unsigned char* out, const unsigned char* in, int length) {
    return library().loaded ? library().decodeBlock(out, in, length) : -1;
}

int RAND_bytes(unsigned char* buffer, int count) {
    return library().loaded ? library().randomBytes(buffer, count) : 0;
}

}  // extern "C"
