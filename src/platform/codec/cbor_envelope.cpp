#include "platform/codec/cbor_envelope.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <utility>

#include "platform/codec/crc32.h"

namespace mir {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kItemCount = 4;

// Collects the four envelope items from nlohmann's CBOR reader as events, without building a
// document. Any event that does not fit the envelope stops the reader at once, so hostile input
// (deep nesting, maps, other types) is never read further.
class EnvelopeEvents {
 public:
  explicit EnvelopeEvents(std::size_t maxPayloadBytes) : maxPayloadBytes_(maxPayloadBytes) {}

  bool null() { return reject(); }
  bool boolean(bool /*value*/) { return reject(); }
  bool number_integer(Json::number_integer_t /*value*/) { return reject(); }
  bool number_float(Json::number_float_t /*value*/, const Json::string_t& /*text*/) {
    return reject();
  }
  bool start_object(std::size_t /*size*/) { return reject(); }
  bool key(Json::string_t& /*name*/) { return reject(); }
  bool end_object() { return reject(); }

  bool start_array(std::size_t size) {
    if (inArray_ || size != kItemCount) return reject();
    inArray_ = true;
    return true;
  }

  bool end_array() {
    finished = true;
    return true;
  }

  bool string(Json::string_t& text) {
    if (!at(0)) return reject();
    tag = std::move(text);
    return true;
  }

  bool number_unsigned(Json::number_unsigned_t value) {
    if (at(1)) {
      version = value;
    } else if (at(2)) {
      crc = value;
    } else {
      return reject();
    }
    return true;
  }

  bool binary(Json::binary_t& bytes) {
    if (!at(3)) return reject();
    if (bytes.size() > maxPayloadBytes_) {
      error = "payload of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
              std::to_string(maxPayloadBytes_);
      return false;
    }
    payload = std::move(static_cast<std::vector<std::uint8_t>&>(bytes));
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& e) {
    error = std::string("malformed or truncated CBOR: ") + e.what();
    return false;
  }

  bool finished = false;
  std::string tag;
  Json::number_unsigned_t version = 0;
  Json::number_unsigned_t crc = 0;
  std::vector<std::uint8_t> payload;
  std::string error;

 private:
  // True when the next item is the envelope's item `index`; moves on to the one after it.
  bool at(std::size_t index) {
    if (!inArray_ || next_ != index) return false;
    ++next_;
    return true;
  }

  bool reject() {
    error = "not an envelope: expected an array of [tag, version, CRC-32, payload bytes]";
    return false;
  }

  std::size_t maxPayloadBytes_;
  bool inArray_ = false;
  std::size_t next_ = 0;
};

// Reads the head of the CBOR item at `pos`: its major type and its length or value.
bool readHead(std::span<const std::uint8_t> bytes, std::size_t& pos, int& major,
              std::uint64_t& value) {
  if (pos >= bytes.size()) return false;
  const std::uint8_t initial = bytes[pos++];
  major = initial >> 5;
  const int info = initial & 0x1F;
  if (info < 24) {
    value = static_cast<std::uint64_t>(info);
    return true;
  }
  if (info > 27) return false;
  const std::size_t size = std::size_t{1} << (info - 24);
  if (bytes.size() - pos < size) return false;
  value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[pos++];
  return true;
}

// The length the envelope's payload byte string declares, when its front is readable: a
// payload longer than the limit is then reported as such, not as a cut-off file (a reader that
// takes only the limit's worth of a file sees the front alone).
std::optional<std::uint64_t> declaredPayloadSize(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 0;
  int major = 0;
  std::uint64_t value = 0;
  if (!readHead(bytes, pos, major, value) || major != 4 || value != kItemCount) return {};
  if (!readHead(bytes, pos, major, value) || major != 3 || value > bytes.size() - pos) return {};
  pos += static_cast<std::size_t>(value);
  for (int i = 0; i < 2; ++i)
    if (!readHead(bytes, pos, major, value) || major != 0) return {};
  if (!readHead(bytes, pos, major, value) || major != 2) return {};
  return value;
}

CborEnvelopeRead failure(std::string message) {
  return {std::nullopt, std::move(message)};
}

}  // namespace

std::vector<std::uint8_t> encodeCborEnvelope(const CborEnvelopeFormat& format,
                                             std::span<const std::uint8_t> payload) {
  const Json envelope = Json::array({
      std::string(format.tag),
      format.version,
      crc32(payload),
      Json::binary(std::vector<std::uint8_t>(payload.begin(), payload.end())),
  });
  return Json::to_cbor(envelope);
}

CborEnvelopeRead decodeCborEnvelope(std::span<const std::uint8_t> bytes,
                                    const CborEnvelopeFormat& format, std::size_t maxPayloadBytes) {
  EnvelopeEvents events(maxPayloadBytes);
  try {
    // strict = false: read one item from the front and leave whatever follows it.
    const bool read = Json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &events,
                                      Json::input_format_t::cbor, /*strict=*/false);
    if (!read || !events.finished) {
      const std::optional<std::uint64_t> declared = declaredPayloadSize(bytes);
      if (declared && *declared > maxPayloadBytes)
        return failure("payload of " + std::to_string(*declared) + " bytes exceeds the limit of " +
                       std::to_string(maxPayloadBytes));
      return failure(events.error.empty() ? "not an envelope" : events.error);
    }
  } catch (const std::exception& e) {
    return failure(std::string("unreadable envelope: ") + e.what());
  }
  if (events.tag != format.tag) {
    return failure("envelope tag does not match '" + std::string(format.tag) + "'");
  }
  if (events.version != format.version) {
    return failure("envelope version " + std::to_string(events.version) + ", expected " +
                   std::to_string(format.version));
  }
  if (events.crc != crc32(events.payload)) return failure("payload CRC-32 does not match");
  return {std::move(events.payload), {}};
}

}  // namespace mir
