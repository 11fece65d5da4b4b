#pragma once
// Secrets of the server: random player ids and tokens, and the hashes they are stored as.

#include <string>
#include <string_view>

namespace mir::server {

/// `bytes` random bytes from the system's cryptographic generator, as lower-case hex.
/// Throws std::runtime_error when the generator fails.
[[nodiscard]] std::string randomHex(int bytes);
/// A new bearer token: 256 random bits as 64 hex characters.
[[nodiscard]] std::string newToken();
/// A new player id: 128 random bits as 32 hex characters.
[[nodiscard]] std::string newPlayerId();
/// True for text that has the form of a player id.
[[nodiscard]] bool isPlayerId(std::string_view text);
/// SHA-256 of `secret` as hex: what is stored in place of a token. Tokens carry 256 random
/// bits, so a fast hash is enough to make a leaked table useless.
[[nodiscard]] std::string tokenHash(std::string_view secret);
/// Compares two texts in time that depends only on their lengths.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

}  // namespace mir::server
