/*
 * Draws random bytes for tokens and player ids, and hashes secrets for storage. Both kinds of
 * value come out through one lower-case hex encoder, which the player id check relies on. When the
 * crypto library reports a failure, an exception is thrown, so no partly filled buffer is
 * returned.
 */
#include "server/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace mir::server {

namespace {

std::string hex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High four bits first: byte 0x3a becomes "3a".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

}  // namespace

std::string randomHex(int bytes) {
  std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
  if (RAND_bytes(buffer.data(), bytes) != 1)
    throw std::runtime_error("the random generator failed");
  return hex(buffer.data(), buffer.size());
}

std::string newToken() {
  return randomHex(32);
}

std::string newPlayerId() {
  return randomHex(16);
}

bool isPlayerId(std::string_view text) {
  // Sixteen bytes encode to 32 characters; upper-case digits are refused because hex() never emits
  // them.
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string tokenHash(std::string_view secret) {
  // Fetched once: EVP_sha256() makes every digest look its implementation up again in a
  // process-wide table under a lock, and every request hashes its token.
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* md = kSha256 != nullptr ? kSha256 : EVP_sha256();
  if (EVP_Digest(secret.data(), secret.size(), digest, &length, md, nullptr) != 1)
    throw std::runtime_error("sha-256 failed");
  return hex(digest, length);
}

bool sameSecret(std::string_view a, std::string_view b) {
  // The sizes must match first, since CRYPTO_memcmp reads a.size() bytes from both texts.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mir::server
