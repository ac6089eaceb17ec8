/*
 * Computes file digests and checks signatures with OpenSSL. Both functions hold their OpenSSL
 * objects in unique_ptrs with the deleters below, so a throw frees them too. Failure to set up is
 * a Refusal, while a signature that does not match is a plain false.
 */
#include "root/signature.h"

#include <cerrno>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include "root/fs.h"

namespace zorv::root {
namespace {

struct FreeMd {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};

} // namespace

std::string sha256Hex(int fd, const std::string& path) {
    // The digest must cover the whole file wherever the offset stood; afterwards it is left at the
    // end.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        fail("reading", path);
    }
    std::unique_ptr<EVP_MD_CTX, FreeMd> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw Refusal("the digest of " + path + " could not be set up");
    }
    // Shared by all calls, so only one may run at a time.
    static char buffer[1 << 16];
    while (const std::size_t n = readSome(fd, buffer, sizeof buffer, path)) {
        if (EVP_DigestUpdate(ctx.get(), buffer, n) != 1) {
            throw Refusal("the digest of " + path + " failed");
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) {
        throw Refusal("the digest of " + path + " failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xaf becomes "af", and 0x05 keeps its zero as "05".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool verifies(const std::string& line, const std::string& signature, const std::string& keyPem) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(keyPem.data(), int(keyPem.size())));
    std::unique_ptr<EVP_PKEY, FreeKey> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        throw Refusal("the signing key does not load as a PEM public key");
    }
    std::unique_ptr<EVP_MD_CTX, FreeMd> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        throw Refusal("the signature check could not be set up");
    }
    // OpenSSL returns 1 only for a match; 0 and negative errors must both read as false, so the
    // result can't be used as a bool directly.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(line.data()),
                            line.size()) == 1;
}

} // namespace zorv::root
