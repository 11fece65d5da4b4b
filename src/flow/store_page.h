#pragma once
// The game's store page, which the rating prompt opens.

#include <functional>
#include <string>
#include <utility>

namespace mir {
class Engine;
}

/// Opens the store page through the operating system. The address is a build setting, read from
/// data/settings/store.json (member "storePageAddress"). One per engine, installed as a service
/// on first use; tests install their own with an opener that records the call.
class StorePage {
 public:
  /// Hands an address to the system; false when it could not.
  using Opener = std::function<bool(const std::string& address)>;

  StorePage(std::string address, Opener opener)
      : address_(std::move(address)), opener_(std::move(opener)) {}

  /// The engine's store page: the installed one, else a new one with the setting's address and
  /// the system's opener.
  static StorePage& of(mir::Engine& engine);
  /// The address in the settings file, or "" (with a message on stderr) when it is missing.
  [[nodiscard]] static std::string addressSetting();

  /// The store page's address.
  [[nodiscard]] const std::string& address() const noexcept { return address_; }
  /// Opens the page; false when there is no address or the system could not open it.
  bool open() const;

 private:
  std::string address_;
  Opener opener_;
};
