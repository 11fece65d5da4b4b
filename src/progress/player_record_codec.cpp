/*
 * Turns a player record into CBOR bytes and back, with the field tables of record_layout steering
 * both directions. Encoding walks the tables and writes names and values straight into a byte
 * vector; playerRecordDocument builds the same content as a JSON document. Decoding lets the JSON
 * library parse the bytes and feed events to RecordReader, which fills a fresh record. In the
 * reader, a key event chooses the member that the next value must fit, and a stack of frames
 * tracks the open maps and lists. The first mismatch stops the parse, and its message is returned
 * instead of a record.
 */
#include "progress/player_record_codec.h"

#include "progress/player_record_layout.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "platform/codec/utf8.h"
#include "platform/portable/bit.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace record_layout;

// ---- encoding ----------------------------------------------------------------------------
//
// The payload is, by definition, the CBOR that nlohmann's writer makes of the record's
// ordered_json document (playerRecordDocument). Building that document and walking it costs
// about 40 us per save, so the payload is written here directly, byte for byte the same: the
// shortest heads, integers by sign, floats as single precision (NaN and infinities as the
// writer's half-precision forms), texts as UTF-8 text strings, definite lengths throughout.
// A test holds the two to identical bytes.

class CborOut {
 public:
  // Keeps a reference to the vector, which must outlive this object; output is appended to what it
  // already holds.
  explicit CborOut(std::vector<std::uint8_t>& out) : out_(out) {}

  // Writes the start of a CBOR item: the major type in the top three bits, then the argument in
  // the fewest bytes that hold it. With major type 0, 23 becomes the single byte 17, 24 becomes 18
  // 18, and 300 becomes 19 01 2C (hex). The argument is the number itself, a length in bytes or a
  // count of entries, depending on the type.
  void head(std::uint8_t major, std::uint64_t argument) {
    const auto type = static_cast<std::uint8_t>(major << 5);
    if (argument <= 0x17) {
      out_.push_back(static_cast<std::uint8_t>(type | argument));
    } else if (argument <= 0xFF) {
      out_.push_back(type | 0x18);
      out_.push_back(static_cast<std::uint8_t>(argument));
    } else if (argument <= 0xFFFF) {
      out_.push_back(type | 0x19);
      bigEndian(argument, 2);
    } else if (argument <= 0xFFFF'FFFF) {
      out_.push_back(type | 0x1A);
      bigEndian(argument, 4);
    } else {
      out_.push_back(type | 0x1B);
      bigEndian(argument, 8);
    }
  }
  void text(std::string_view t) {
    // The length counts bytes, not characters, as CBOR text strings require.
    head(3, t.size());
    out_.insert(out_.end(), t.begin(), t.end());
  }
  void value(const Text& t) {
    if (t) {
      text(*t);
    } else {
      // F6 is the CBOR null. An empty text is written as a text of length 0 instead, so absent and
      // empty remain distinct when read back.
      out_.push_back(0xF6);
    }
  }
  void value(int n) {
    if (n >= 0) {
      head(0, static_cast<std::uint64_t>(n));
    } else {
      // CBOR stores a negative n as -1 - n under major type 1, so -5 is written with argument 4
      // and becomes the byte 24 (hex).
      head(1, static_cast<std::uint64_t>(-1 - static_cast<std::int64_t>(n)));
    }
  }
  void value(bool b) { out_.push_back(b ? 0xF5 : 0xF4); }
  void value(float f) {
    // NaN is tested first, as it compares false with everything. All NaNs become the same three
    // bytes, so their sign and payload are not kept.
    if (std::isnan(f)) {
      out_.insert(out_.end(), {0xF9, 0x7E, 0x00});
    } else if (std::isinf(f)) {
      out_.insert(out_.end(), {0xF9, static_cast<std::uint8_t>(f > 0 ? 0x7C : 0xFC), 0x00});
    } else {
      out_.push_back(0xFA);
      // The bit pattern goes out unchanged, so a finite float is read back exactly; 2.0f becomes
      // FA 40 00 00 00 (hex).
      bigEndian(mir::bitCast<std::uint32_t>(f), 4);
    }
  }
  template <class Row>
  void value(const std::optional<std::vector<Row>>& rows) {
    // An absent list becomes null, while an empty one becomes an array of length 0.
    if (!rows) return out_.push_back(0xF6);
    head(4, rows->size());
    for (const Row& row : *rows) {
      // Each row is a map that repeats the field names in layout order. The reader insists on
      // exactly this count and order.
      head(5, std::size(RowLayout<Row>::fields));
      for (const auto& field : RowLayout<Row>::fields)
        std::visit(
            [&](auto member) {
              text(field.name);
              // The member's type selects the overload, so a new field type needs an overload
              // here, one of toJson, and a targetOf with its slot in the reader.
              value(row.*member);
            },
            field.member);
    }
  }
  void value(const BodyParts& parts) {
    if (!parts) return out_.push_back(0xF6);
    head(5, parts->size());
    for (const auto& [key, collected] : *parts) {
      text(key);
      value(collected);
    }
  }

 private:
  void bigEndian(std::uint64_t v, int bytes) {
    // Shifts the highest byte out first: 300 in two bytes gives 01, then 2C (hex).
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

// The reference document: appends members without ordered_json's key search, as the layout
// already guarantees unique keys (and the body-part map keeps its own keys unique).
void appendMember(Json& object, std::string_view name, Json value) {
  // ordered_json keeps its members in a class derived from a vector. The cast reaches the vector's
  // own emplace_back, which appends without looking for an equal key, so the caller must supply
  // unique names.
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  members.emplace_back(std::string(name), std::move(value));
}

Json toJson(const Text& text) {
  return text ? Json(*text) : Json(nullptr);
}
Json toJson(int number) {
  return Json(number);
}
Json toJson(float number) {
  // Widening to double is exact, which lets the writer store the number in single precision again.
  return Json(static_cast<double>(number));
}
Json toJson(bool flag) {
  return Json(flag);
}

template <class Row>
Json toJson(const Row& row) {
  Json object = Json::object();
  for (const auto& field : RowLayout<Row>::fields)
    std::visit([&](auto member) { appendMember(object, field.name, toJson(row.*member)); },
               field.member);
  return object;
}

template <class Row>
Json toJson(const std::optional<std::vector<Row>>& rows) {
  if (!rows) return Json(nullptr);
  Json array = Json::array();
  for (const Row& row : *rows) array.push_back(toJson(row));
  return array;
}

Json toJson(const BodyParts& parts) {
  if (!parts) return Json(nullptr);
  Json object = Json::object();
  for (const auto& [key, collected] : *parts) appendMember(object, key, Json(collected));
  return object;
}

// ---- decoding ----------------------------------------------------------------------------

// Builds the record straight from the CBOR reader's events, checking each against the layout
// before the reader goes on, so that nothing that does not fit is read any further.
class RecordReader {
 public:
  // The record is filled in place while parsing, so after a failure it is partly written and must
  // be discarded. It must also stay where it is, since pending_ and the frames hold pointers into
  // it.
  explicit RecordReader(PlayerData& out) : out_(out) {}

  // Null fits only the optional members, which it resets to absent. Numbers, flags, and places
  // where no value is expected refuse it.
  bool null() {
    switch (pending_.slot) {
      case Slot::Text:
        *static_cast<Text*>(pending_.ptr) = std::nullopt;
        break;
      case Slot::Weapons:
        *static_cast<WeaponRows*>(pending_.ptr) = std::nullopt;
        break;
      case Slot::Characters:
        *static_cast<CharacterRows*>(pending_.ptr) = std::nullopt;
        break;
      case Slot::Achievements:
        *static_cast<AchievementRows*>(pending_.ptr) = std::nullopt;
        break;
      case Slot::BodyParts:
        *static_cast<BodyParts*>(pending_.ptr) = std::nullopt;
        break;
      default:
        return mismatch("null");
    }
    return consumed();
  }

  bool boolean(bool value) {
    // Flags of rows, of the record and of body parts all arrive here; pending_ already points at
    // the right bool.
    if (pending_.slot != Slot::Bool) return mismatch("a flag");
    *static_cast<bool*>(pending_.ptr) = value;
    return consumed();
  }

  bool number_integer(Json::number_integer_t value) {
    if (pending_.slot != Slot::Int) return mismatch("an integer");
    // The reader hands a negative CBOR integer -1 - n over as a signed 64-bit number; below
    // -2^63 that wraps round to 0 or more, which no negative integer of the record can be.
    if (value >= 0) {
      // Undoes the reader's -1 - n to report the number that was really sent. An argument of 2^63
      // arrives as the largest signed value and is reported as -9223372036854775809. The largest
      // argument needs fixed text, because n + 1 would wrap to 0.
      const auto n = static_cast<std::uint64_t>(-1 - value);
      const std::string real = n == std::numeric_limits<std::uint64_t>::max()
                                   ? "-18446744073709551616"
                                   : "-" + std::to_string(n + 1);
      return fail("integer " + real + " of " + where() + " is out of range");
    }
    // The range is tested in 64 bits before the cast, so a value that int cannot hold is refused
    // rather than cut off.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      return fail("integer " + std::to_string(value) + " of " + where() + " is out of range");
    *static_cast<int*>(pending_.ptr) = static_cast<int>(value);
    return consumed();
  }

  // Non-negative CBOR integers come through this event, so only the upper limit needs a test.
  bool number_unsigned(Json::number_unsigned_t value) {
    if (pending_.slot != Slot::Int) return mismatch("an integer");
    if (value > static_cast<Json::number_unsigned_t>(std::numeric_limits<int>::max()))
      return fail("integer " + std::to_string(value) + " of " + where() + " is out of range");
    *static_cast<int*>(pending_.ptr) = static_cast<int>(value);
    return consumed();
  }

  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    if (pending_.slot != Slot::Float) return mismatch("a float");
    const auto single = static_cast<float>(value);
    // The narrowed value must widen back to the same number: 0.5 passes, while 0.1 stored in
    // double precision is refused. NaN is exempt because it never equals itself.
    if (!std::isnan(value) && static_cast<double>(single) != value)
      return fail(where() + " is not a 32-bit float");
    *static_cast<float*>(pending_.ptr) = single;
    return consumed();
  }

  // Checks length (in bytes) and encoding before the text is moved into the record, so a refused
  // text never lands there.
  bool string(Json::string_t& text) {
    if (pending_.slot != Slot::Text) return mismatch("a text");
    if (text.size() > kPlayerRecordMaxText) return fail("text of " + where() + " is too long");
    if (!mir::isValidUtf8(text)) return fail("text of " + where() + " is not valid UTF-8");
    *static_cast<Text*>(pending_.ptr) = std::move(text);
    return consumed();
  }

  bool binary(Json::binary_t& /*bytes*/) { return mismatch("a byte string"); }

  // A map can open in three places: as the record itself, as a row of a list, or as the body-part
  // map. A map of open length arrives with the largest size_t as its size, so it fails the count
  // tests in all three.
  bool start_object(std::size_t size) {
    if (stack_.empty()) {
      if (done_) return fail("more than one record");
      if (size != std::size(kRecordFields))
        return fail("the record map has " + sizeText(size) + " fields, expected " +
                    std::to_string(std::size(kRecordFields)));
      // The row kind matters only in List and Row frames; here and in the Body frame it merely
      // fills the member.
      stack_.push_back({Frame::Record, RowKind::Weapon, 0, size, nullptr, 0});
      return true;
    }
    Frame& top = stack_.back();
    if (top.kind == Frame::List) {
      return withRow(top.row, [&]<class Row>(std::type_identity<Row>) {
        if (size != std::size(RowLayout<Row>::fields))
          return fail("a row of " + where() + " has " + sizeText(size) + " fields, expected " +
                      std::to_string(std::size(RowLayout<Row>::fields)));
        auto& rows = *static_cast<std::vector<Row>*>(top.container);
        const std::size_t index = rows.size();
        if (index >= top.size) return fail("too many rows in " + where());
        rows.emplace_back();
        // Kind and container are copied before the push, because push_back may move the stack's
        // storage and leave top dangling.
        const auto row = top.row;
        void* container = top.container;
        stack_.push_back({Frame::Row, row, 0, size, container, index});
        return true;
      });
    }
    if (pending_.slot != Slot::BodyParts) return mismatch("a map");
    if (size > kPlayerRecordMaxRows) return fail(where() + " has too many entries");
    auto& parts = *static_cast<BodyParts*>(pending_.ptr);
    // Creating the map first makes an announced empty map present rather than absent.
    parts.emplace();
    // The set serves one map at a time and must start empty with it.
    bodyKeys_.clear();
    stack_.push_back({Frame::Body, RowKind::Weapon, 0, size, &*parts, 0});
    pending_ = {};
    return true;
  }

  bool key(Json::string_t& name) {
    if (stack_.empty()) return fail("a key outside any map");
    Frame& top = stack_.back();
    switch (top.kind) {
      case Frame::Record: {
        // The name must be exactly the next one in the layout, so a missing, repeated, unknown or
        // reordered field is refused at once.
        if (top.next >= std::size(kRecordFields) || name != kRecordFields[top.next].name)
          return fail(unexpectedKey(name, top.next < std::size(kRecordFields)
                                              ? kRecordFields[top.next].name
                                              : std::string_view{}));
        const RecordField& field = kRecordFields[top.next++];
        // Turns the layout's member pointer into a typed target: targetOf is chosen by the
        // member's type, and the next value event is checked against that slot.
        std::visit([&](auto member) { pending_ = targetOf(out_.*member); }, field.member);
        pendingName_ = field.name;
        return true;
      }
      case Frame::Row:
        return withRow(top.row, [&]<class Row>(std::type_identity<Row>) {
          const auto& fields = RowLayout<Row>::fields;
          if (top.next >= std::size(fields) || name != fields[top.next].name)
            return fail(unexpectedKey(
                name, top.next < std::size(fields) ? fields[top.next].name : std::string_view{}));
          // The row is found by its index in the list on each key, so no pointer to a row has to
          // be kept in the frame.
          Row& row = (*static_cast<std::vector<Row>*>(top.container))[top.rowIndex];
          const auto& field = fields[top.next++];
          std::visit([&](auto member) { pending_ = targetOf(row.*member); }, field.member);
          pendingName_ = field.name;
          return true;
        });
      case Frame::Body: {
        if (name.size() > kPlayerRecordMaxText) return fail("a body-part key is too long");
        if (!mir::isValidUtf8(name)) return fail("a body-part key is not valid UTF-8");
        // A repeated key is caught by the set before it reaches the map, so the append below only
        // sees new ones.
        if (!bodyKeys_.insert(name).second) return fail("body-part key \"" + name + "\" repeats");
        auto& parts = *static_cast<BodyPartMap*>(top.container);
        // The flag lives in the entry just appended; nothing else is appended before it is set.
        pending_ = {Slot::Bool, &parts.appendNew(name, false)};
        ++top.next;
        pendingName_ = "osirisBodyParts";
        return true;
      }
      case Frame::List:
        break;
    }
    return fail("a key inside a list");
  }

  bool end_object() {
    if (stack_.empty() || stack_.back().kind == Frame::List) return fail("unbalanced map");
    const Frame top = stack_.back();
    // next has counted the accepted keys, so a map can close only when as many arrived as it
    // announced.
    if (top.next != top.size) return fail("a map ended early");
    stack_.pop_back();
    // Popping a row uncovers its list again; popping the last frame means that the record is
    // complete.
    if (stack_.empty()) done_ = true;
    return true;
  }

  bool start_array(std::size_t size) {
    // The limit comes before the reserve in open, so a short payload that announces a huge list
    // cannot claim memory for it. An open length, passed as the largest size_t, is refused here
    // too.
    if (size > kPlayerRecordMaxRows) {
      return pending_.slot == Slot::None ? mismatch("a list")
                                         : fail(where() + " has too many rows");
    }
    auto open = [&](auto* rows, RowKind kind) {
      rows->emplace();
      (*rows)->reserve(size);
      stack_.push_back({Frame::List, kind, 0, size, &**rows, 0});
      // The list's name is kept apart because the field names of its rows overwrite pendingName_,
      // and error messages need both.
      listName_ = pendingName_;
      pending_ = {};
      return true;
    };
    switch (pending_.slot) {
      case Slot::Weapons:
        return open(static_cast<WeaponRows*>(pending_.ptr), RowKind::Weapon);
      case Slot::Characters:
        return open(static_cast<CharacterRows*>(pending_.ptr), RowKind::Character);
      case Slot::Achievements:
        return open(static_cast<AchievementRows*>(pending_.ptr), RowKind::Achievement);
      default:
        return mismatch("a list");
    }
  }

  // The row count is not compared here: open lengths were refused, and for a fixed length the
  // reader ends the array after the announced number of items.
  bool end_array() {
    if (stack_.empty() || stack_.back().kind != Frame::List) return fail("unbalanced list");
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*token*/,
                   const nlohmann::detail::exception& e) {
    // Reached when the bytes themselves are malformed or cut short. A message already set by a
    // handler is kept.
    if (error.empty())
      error = "malformed CBOR at byte " + std::to_string(position) + ": " + e.what();
    return false;
  }

  [[nodiscard]] bool done() const noexcept { return done_; }
  std::string error;

 private:
  enum class Slot { None, Int, Float, Bool, Text, Weapons, Characters, Achievements, BodyParts };
  enum class RowKind { Weapon, Character, Achievement };
  // Pairs an untyped pointer with the slot that tells its real type. The event handlers cast by
  // the slot alone, so a wrong pairing would write through the wrong type.
  struct Target {
    Slot slot = Slot::None;
    void* ptr = nullptr;
  };
  struct Frame {
    enum Kind { Record, Row, List, Body } kind;
    RowKind row;
    std::size_t next;      // fields (or entries) read so far
    std::size_t size;      // fields, rows or entries announced
    void* container;       // List: the rows; Body: the map; Row: the rows holding the row
    std::size_t rowIndex;  // Row: index of the row in its list
  };

  static Target targetOf(int& v) { return {Slot::Int, &v}; }
  static Target targetOf(float& v) { return {Slot::Float, &v}; }
  static Target targetOf(bool& v) { return {Slot::Bool, &v}; }
  static Target targetOf(Text& v) { return {Slot::Text, &v}; }
  static Target targetOf(WeaponRows& v) { return {Slot::Weapons, &v}; }
  static Target targetOf(CharacterRows& v) { return {Slot::Characters, &v}; }
  static Target targetOf(AchievementRows& v) { return {Slot::Achievements, &v}; }
  static Target targetOf(BodyParts& v) { return {Slot::BodyParts, &v}; }

  // Turns the row kind, known only at run time, into a type: f is called with a tag for the row
  // struct and its bool is passed on. A new row type needs a case here.
  template <class F>
  static bool withRow(RowKind kind, F&& f) {
    switch (kind) {
      case RowKind::Weapon:
        return f(std::type_identity<weaponInfo>{});
      case RowKind::Character:
        return f(std::type_identity<characterInfo>{});
      case RowKind::Achievement:
        return f(std::type_identity<achievement>{});
    }
    return false;
  }

  bool consumed() {
    // Clearing the target makes a second value without a key in between fail as a mismatch.
    pending_ = {};
    return true;
  }

  // Names the current place for messages. Inside a row it joins list, index and field, so the
  // third row gives the form list[2].field; in a list only the list is named, and before the first
  // key it is the record.
  std::string where() const {
    if (!stack_.empty() && stack_.back().kind == Frame::List) return "field " + listName_;
    if (!stack_.empty() && stack_.back().kind == Frame::Row)
      return "field " + listName_ + "[" + std::to_string(stack_.back().rowIndex) + "]." +
             std::string(pendingName_);
    return pendingName_.empty() ? std::string("the record") : "field " + std::string(pendingName_);
  }

  static std::string sizeText(std::size_t size) {
    // The reader reports an open length as the largest size_t, which would be a meaningless number
    // in a message.
    return size == static_cast<std::size_t>(-1) ? std::string("an open number of")
                                                : std::to_string(size);
  }

  static std::string unexpectedKey(const std::string& name, std::string_view expected) {
    // expected is empty when the map already has all its fields, and the hint is then left out.
    return "unexpected field \"" + name + "\"" +
           (expected.empty() ? std::string() : ", expected \"" + std::string(expected) + "\"");
  }

  bool mismatch(const char* found) {
    // No target and no open frame means that the top-level item is not a map. No target inside a
    // frame means a value in a place that takes none; otherwise the value has the wrong type for
    // its field.
    if (pending_.slot == Slot::None && stack_.empty())
      return fail(std::string("the payload is ") + found + ", not a record map");
    if (pending_.slot == Slot::None) return fail(std::string("found ") + found + " in " + where());
    return fail(where() + " holds " + found + " of the wrong type");
  }

  bool fail(std::string message) {
    // Keeps the first message, which is nearest to the cause. The false result tells the reader to
    // stop.
    if (error.empty()) error = std::move(message);
    return false;
  }

  PlayerData& out_;
  std::vector<Frame> stack_;
  Target pending_;
  // Only a view: it refers to the names in the layout tables or to a literal, not to the key text
  // handed in by the reader.
  std::string_view pendingName_;
  std::string listName_;
  std::unordered_set<std::string> bodyKeys_;
  bool done_ = false;
};

}  // namespace

nlohmann::ordered_json playerRecordDocument(const PlayerData& record) {
  Json object = Json::object();
  // Walks the same table as the direct encoder, which gives both the same field order. A change to
  // the value form in one has to be made in the other.
  for (const auto& field : kRecordFields)
    std::visit([&](auto member) { appendMember(object, field.name, toJson(record.*member)); },
               field.member);
  return object;
}

std::vector<std::uint8_t> encodePlayerRecordPayload(const PlayerData& record) {
  std::vector<std::uint8_t> out;
  // Just a first allocation to avoid repeated growth; a longer record still fits, as the vector
  // grows.
  out.reserve(8 * 1024);
  CborOut cbor(out);
  // The map head announces the number of fields in the table, and the loop below must write
  // exactly that many pairs.
  cbor.head(5, std::size(kRecordFields));
  for (const auto& field : kRecordFields)
    std::visit(
        [&](auto member) {
          cbor.text(field.name);
          cbor.value(record.*member);
        },
        field.member);
  return out;
}

std::vector<std::uint8_t> encodePlayerRecord(const PlayerData& record) {
  return mir::encodeCborEnvelope(kPlayerRecordFormat, encodePlayerRecordPayload(record));
}

PlayerRecordRead decodePlayerRecordPayload(std::span<const std::uint8_t> payload) {
  PlayerData record;
  RecordReader reader(record);
  try {
    // Strict mode also refuses bytes left over after the record.
    const bool read = Json::sax_parse(payload.data(), payload.data() + payload.size(), &reader,
                                      Json::input_format_t::cbor, /*strict=*/true);
    // A successful parse must also have closed a record map. The general text stands in when no
    // handler left a message.
    if (!read || !reader.done())
      return {std::nullopt, reader.error.empty() ? "not a player record" : reader.error};
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("unreadable player record: ") + e.what()};
  }
  // The record leaves this function only after a complete read; on the failure paths the partly
  // filled one is dropped.
  return {std::move(record), {}};
}

PlayerRecordRead decodePlayerRecord(std::span<const std::uint8_t> bytes) {
  try {
    const mir::CborEnvelopeRead envelope =
        mir::decodeCborEnvelope(bytes, kPlayerRecordFormat, kPlayerRecordMaxPayload);
    if (!envelope.ok()) return {std::nullopt, envelope.error};
    return decodePlayerRecordPayload(*envelope.payload);
  } catch (const std::exception& e) {
    // Exceptions from unpacking, such as a failed allocation, become an error text, so the caller
    // has one form of failure to handle.
    return {std::nullopt, std::string("unreadable player record: ") + e.what()};
  }
}
