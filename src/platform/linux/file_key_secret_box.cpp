/*
 * Encrypts and decrypts remembered passwords with AES-256-GCM under a 32-byte key kept in a file.
 * protect creates the key on first use through readOrCreateKey, while unprotect only reads it, so
 * decrypting never creates a key. A protected text is the marker followed by base64 of the nonce,
 * ciphertext and tag. The fixed associated data is authenticated with every text. A key file of
 * the wrong size is never replaced, and it makes both operations fail.
 */
#include "platform/linux/file_key_secret_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/environment.h"

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

// isProtectedForm and unprotect recognise stored values by this prefix.
constexpr std::string_view kMarker = "NVK1:";
constexpr std::size_t kKeyBytes = 32;
// A fresh random nonce is drawn for each protect call.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Binds a protected text to its use: it cannot be replayed as another kind of secret.
constexpr std::string_view kAssociatedData = "norvak remembered password";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string base64Encode(const std::string& bytes) {
    // EVP_EncodeBlock writes 4 characters per 3 bytes, padding included, plus a NUL; for 5 bytes
    // that is 8+1. The returned length excludes the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    out.resize(length);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Valid base64 from base64Encode is a non-empty multiple of 4 characters; anything else is
    // rejected before decoding.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(3 * text.size() / 4, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(length - padding);
    return out;
}

}  // namespace

fs::path FileKeySecretBox::keyFileFromEnvironment() {
    // The order is: an explicit variable first, then XDG_DATA_HOME only if it is absolute, then
    // the home folder.
    if (std::string file = environmentValue("NORVAK_SECRET_KEY_FILE"); !file.empty()) return file;
    if (fs::path data = environmentValue("XDG_DATA_HOME"); data.is_absolute())
        return data / "norvak" / "secret.key";
    return fs::path(environmentValue("HOME")) / ".local" / "share" / "norvak" / "secret.key";
}

std::optional<std::string> FileKeySecretBox::readKey() const {
    // O_NOFOLLOW makes the open fail if the key file itself is a symlink.
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // The buffer is one byte larger than a key, so a longer file returns 33 bytes and is rejected;
    // only a single read is made.
    std::string key(kKeyBytes + 1, '\0');
    ssize_t n;
    do {
        n = ::read(fd, key.data(), key.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // Any size other than 32, including an empty file, makes the key unusable.
    if (n != static_cast<ssize_t>(kKeyBytes)) return std::nullopt;  // damaged: not used
    key.resize(kKeyBytes);
    return key;
}

std::optional<std::string> FileKeySecretBox::readOrCreateKey() {
    if (auto key = readKey()) return key;
    std::error_code error;
    // A file that exists but cannot be read as a key gives nullopt instead of a new key, which
    // would make earlier protected texts undecryptable.
    if (fs::exists(keyFile_, error)) return std::nullopt;  // damaged key file: never replaced
    fs::path dir = keyFile_.parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, error);
        if (error) return std::nullopt;
    }
    ::chmod(dir.c_str(), 0700);

    std::string key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        return std::nullopt;
    // Written completely under a temporary name, then linked into place: a reader never
    // sees half a key, and of two processes creating it at once the first one wins.
    AtomicFileOptions firstWins;
    firstWins.replaceExisting = false;
    // If the write fails, for example because another process linked its key first, the key now on
    // disk is read and used.
    if (!writeFileAtomically(keyFile_, key, firstWins).ok()) return readKey();
    return key;
}

std::optional<std::string> FileKeySecretBox::protect(const std::string& secret) {
    auto key = readOrCreateKey();
    if (!key) return std::nullopt;
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1) return std::nullopt;

    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM produces exactly one ciphertext byte per plaintext byte, so the buffer is the secret's
    // size and Final adds nothing.
    std::string cipher(secret.size(), '\0');
    unsigned char tag[kTagBytes];
    int length = 0, finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    // The associated data goes in through an update with a null output, before the plaintext, so
    // it is authenticated but not encrypted.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &length,
                          reinterpret_cast<const unsigned char*>(secret.data()),
                          static_cast<int>(secret.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return std::nullopt;

    // The layout is nonce, ciphertext, tag; an 8-byte secret gives 36 bytes, which is 48 base64
    // characters after the marker.
    std::string sealed(reinterpret_cast<char*>(nonce), kNonceBytes);
    sealed += cipher;
    sealed.append(reinterpret_cast<char*>(tag), kTagBytes);
    return std::string(kMarker) + base64Encode(sealed);
}

bool FileKeySecretBox::isProtectedForm(const std::string& stored) const {
    return stored.starts_with(kMarker);
}

std::optional<std::string> FileKeySecretBox::unprotect(const std::string& stored) {
    if (!stored.starts_with(kMarker)) return std::nullopt;
    auto sealed = base64Decode(std::string_view(stored).substr(kMarker.size()));
    // 28 bytes is the minimum, and it holds an empty secret.
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return std::nullopt;
    // readKey is used rather than readOrCreateKey, so a missing key fails instead of creating one.
    auto key = readKey();
    if (!key) return std::nullopt;

    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
    std::size_t cipherBytes = sealed->size() - kNonceBytes - kTagBytes;
    std::string secret(cipherBytes, '\0');
    unsigned char tag[kTagBytes];
    // The tag is the last 16 bytes and the nonce the first 12, with the ciphertext between them.
    std::copy(bytes + kNonceBytes + cipherBytes, bytes + sealed->size(), tag);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(secret.data());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->data()), bytes) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &length, bytes + kNonceBytes,
                          static_cast<int>(cipherBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + length, &finalLength) != 1)
        return std::nullopt;  // wrong key or altered text
    return secret;
}

}  // namespace norvak::platform
