/*
 * Turns a level's layout record into JSON text and back, and finds and moves the files that hold
 * it. Writing builds the string by hand, so member order and line breaks are fixed by
 * formatLayoutRecord. Reading runs in two stages: nlohmann's event parser feeds TreeBuilder, which
 * builds a tree of Nodes, and parseLayoutRecord then checks that tree member by member and fills a
 * fresh LayoutFile. The tree stage refuses bad syntax, deep nesting and repeated names; the second
 * stage refuses unknown or missing members, wrong types and values out of bounds. The caller's
 * output is replaced once everything has passed.
 */
#include "level/layout_record_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/codec/json_writer.h"
#include "platform/engine/files.h"
#include "platform/portable/float_chars.h"

namespace level {
namespace {

// ---- writing ------------------------------------------------------------------------------

void appendVec2(std::string& out, mir::Vec2 v) {
  out += "{\"x\": ";
  out += mir::formatFloatShortest(v.x);
  out += ", \"y\": ";
  out += mir::formatFloatShortest(v.y);
  out += '}';
}

// Ends with a comma in both the empty and the filled case, so another member has to follow each
// list; formatLayoutRecord puts "TotalDistance" after the last one. An empty list comes out as
// `[],` on one line.
void appendList(std::string& out, const char* name, const PositionList& list) {
  out += "  \"";
  out += name;
  out += "\": [";
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The separator goes before the entry, which leaves no trailing comma after the last one; JSON
    // does not allow one there.
    out += i == 0 ? "\n    " : ",\n    ";
    appendVec2(out, list[i]);
  }
  out += list.empty() ? "],\n" : "\n  ],\n";
}

// ---- reading ------------------------------------------------------------------------------

/// A parsed JSON value that keeps the text of float numbers, so 32-bit floats read exactly.
struct Node {
  enum class Kind { Null, Bool, Integer, Float, String, Array, Object };
  Node() = default;
  explicit Node(Kind k) : kind(k) {}

  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  bool unsignedTooBig = false;  // above the signed range: `unsignedValue` holds it
  std::uint64_t unsignedValue = 0;
  std::string text;  // string value, or the text of a float number
  std::vector<std::pair<std::string, Node>> members;
  std::vector<Node> items;

  // Linear search, fine for the dozen members of a record. The pointer leads into `members` and
  // stops being valid when that vector grows.
  [[nodiscard]] const Node* member(std::string_view name) const {
    for (const auto& [k, v] : members)
      if (k == name) return &v;
    return nullptr;
  }
};

/// Builds a Node tree from nlohmann's event parser.
class TreeBuilder {
 public:
  using json = nlohmann::json;
  // Keeps a reference, so `root` has to outlive the builder.
  explicit TreeBuilder(Node& root) : root_(root) {}

  bool null() { return put(Node{}); }
  // The value is dropped: no member of a record is a boolean, and the kind is enough for the
  // readers to refuse it.
  bool boolean(bool) { return put(Node(Node::Kind::Bool)); }
  bool number_integer(json::number_integer_t v) {
    Node n(Node::Kind::Integer);
    n.integer = v;
    return put(std::move(n));
  }
  // nlohmann reports integers without a minus sign here and negative ones through number_integer.
  // Values up to 9223372036854775807 are stored in both fields; 9223372036854775808 sets
  // `unsignedTooBig` and leaves `integer` at 0, so a reader must test the flag before it uses
  // `integer`.
  bool number_unsigned(json::number_unsigned_t v) {
    Node n(Node::Kind::Integer);
    n.unsignedValue = v;
    if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      n.unsignedTooBig = true;
    else
      n.integer = static_cast<std::int64_t>(v);
    return put(std::move(n));
  }
  // The parsed double is ignored in favour of the source text. Going from decimal to double and
  // then to float rounds twice and could end on a neighbouring 32-bit value.
  bool number_float(json::number_float_t, const json::string_t& s) {
    Node n(Node::Kind::Float);
    n.text = s;
    return put(std::move(n));
  }
  bool string(json::string_t& s) {
    Node n(Node::Kind::String);
    n.text = s;
    return put(std::move(n));
  }
  bool binary(json::binary_t&) { return put(Node{}); }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool end_array() { return close(); }
  // Holds the name until its value arrives. A nested object may overwrite `key_`, because open()
  // has already stored the outer member under its own name by then.
  bool key(json::string_t& k) {
    key_ = k;
    return true;
  }
  // Called for errors the parser itself finds. A handler that returns false stops the parser
  // without coming here, which is why put() and open() leave their reason in `refusal`.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    errorPosition = position;
    errorText = e.what();
    return false;
  }

  std::size_t errorPosition = 0;
  std::string errorText;
  /// Set when the builder itself stopped the parser (too deep, a repeated member).
  std::string refusal;

 private:
  // Stores a finished value in the innermost open container, under `key_` for an object or at the
  // end for an array.
  bool put(Node n) {
    // With nothing open, the value is the whole document, such as a bare `5`; parseLayoutRecord
    // then refuses it because its kind is not Object.
    if (stack_.empty()) {
      root_ = std::move(n);
      return true;
    }
    Node& top = *stack_.back();
    if (top.kind == Node::Kind::Object) {
      if (!newMember(top)) return false;
      top.members.emplace_back(key_, std::move(n));
    } else {
      top.items.push_back(std::move(n));
    }
    return true;
  }
  bool open(Node::Kind kind) {
    // A record nests three deep (record, list, position); the limit keeps hostile nesting from
    // growing a tree whose recursive destruction would overflow the stack.
    if (stack_.size() >= kLayoutRecordMaxDepth) {
      // Eight containers may be open at once; the ninth is refused before a node is made for it.
      refusal = "nested deeper than " + std::to_string(kLayoutRecordMaxDepth) + " levels";
      return false;
    }
    Node n(kind);
    if (stack_.empty()) {
      root_ = std::move(n);
      stack_.push_back(&root_);
      return true;
    }
    Node& top = *stack_.back();
    Node* added = nullptr;
    if (top.kind == Node::Kind::Object) {
      if (!newMember(top)) return false;
      top.members.emplace_back(key_, std::move(n));
      added = &top.members.back().second;
    } else {
      top.items.push_back(std::move(n));
      added = &top.items.back();
    }
    // The stack points into the vectors of parent nodes. A vector grows only while its owner is on
    // top of the stack, when none of its children are open, so no stored pointer is left dangling
    // by a reallocation.
    stack_.push_back(added);
    return true;
  }
  // The parser reports an end only for a container it has started, so the stack is not empty here.
  bool close() {
    stack_.pop_back();
    return true;
  }
  // A member name may appear once per object: a repeated one would hide the first silently.
  bool newMember(const Node& object) {
    if (object.member(key_) == nullptr) return true;
    refusal = "member \"" + key_ + "\" appears twice";
    return false;
  }

  Node& root_;
  // Path from the root to the innermost open container; the last entry receives the next value.
  std::vector<Node*> stack_;
  std::string key_;
};

// Counts from 1, adding one for each newline within the first `position` bytes. A position past
// the end is cut off at the text's length.
int lineOf(std::string_view text, std::size_t position) {
  int line = 1;
  for (std::size_t i = 0; i < position && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

/// A coordinate: a number within the record's coordinate bound.
bool readFloat(const Node& n, float& out) {
  // A coordinate without a fraction, such as -18, arrives as an integer. The bound of 10000 is far
  // below 2^24, so the conversion to float is exact.
  if (n.kind == Node::Kind::Integer && !n.unsignedTooBig) {
    if (n.integer < -kLayoutRecordMaxCoordinate || n.integer > kLayoutRecordMaxCoordinate)
      return false;
    out = static_cast<float>(n.integer);
    return true;
  }
  if (n.kind != Node::Kind::Float) return false;
  const char* first = n.text.data();
  const char* last = first + n.text.size();
  auto [ptr, ec] = mir::fromChars(first, last, out);
  // The whole text must be consumed and the result finite and in range. `out` may already hold a
  // refused value such as 20000.5, so callers must not use it after a false return.
  return ec == std::errc() && ptr == last && std::isfinite(out) &&
         std::fabs(out) <= static_cast<float>(kLayoutRecordMaxCoordinate);
}

// Accepts the integer kind alone: 3.0 and 1e3 are floats to the parser and are refused even though
// they are whole. `out` is untouched on failure.
bool readInt(const Node& n, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (n.kind != Node::Kind::Integer || n.unsignedTooBig || n.integer < lo || n.integer > hi)
    return false;
  out = n.integer;
  return true;
}

// Exactly two members with both names found rules out extra ones; the builder has already refused
// repeats.
bool readVec2(const Node& n, mir::Vec2& out) {
  if (n.kind != Node::Kind::Object || n.members.size() != 2) return false;
  const Node* x = n.member("x");
  const Node* y = n.member("y");
  return x != nullptr && y != nullptr && readFloat(*x, out.x) && readFloat(*y, out.y);
}

}  // namespace

// The names written here have to match `kKnown` and the lookups in parseLayoutRecord, or a written
// record could not be read back. Values are written as they are; the bounds are applied on
// reading.
std::string formatLayoutRecord(const LevelsData& record, int levelNumber, std::uint64_t seed) {
  std::string out = "{\n";
  out += "  \"levelNumber\": " + std::to_string(levelNumber) + ",\n";
  out += "  \"seed\": " + std::to_string(seed) + ",\n";
  out += "  \"noOfCoins\": " + std::to_string(record.noOfCoins) + ",\n";
  out += "  \"noOfEnemies\": " + std::to_string(record.noOfEnemies) + ",\n";
  appendList(out, "groundsPositions", *record.getGroundsPositions());
  appendList(out, "coinsPositions", *record.getCoinsPositions());
  appendList(out, "checkPointsPositions", *record.getCheckPoinsPositions());
  appendList(out, "enemiesPositions", *record.getEnemiesPositions());
  out += "  \"TotalDistance\": " + std::to_string(record.getTotalDistance()) + ",\n";
  out += "  \"completeLevelTriggerPosition\": ";
  appendVec2(out, record.getCompleteLevelTriggerPosition());
  out += ",\n  \"dontMoveTrigger1\": ";
  appendVec2(out, record.getdontMoveTrigger1Position());
  out += ",\n  \"dontMoveTrigger2\": ";
  appendVec2(out, record.getdontMoveTrigger2Position());
  out += "\n}\n";
  return out;
}

bool parseLayoutRecord(std::string_view text, LayoutFile& out, std::string& error) {
  // Tested before the text is copied and parsed, so its length limits the memory both can take.
  if (text.size() > kLayoutRecordMaxBytes) {
    error = "longer than " + std::to_string(kLayoutRecordMaxBytes) + " bytes";
    return false;
  }
  Node root;
  TreeBuilder builder(root);
  const std::string owned(text);
  if (!nlohmann::json::sax_parse(owned, &builder)) {
    // sax_parse returns false for a refusal by the builder as well as for a syntax error. Only the
    // latter has set a position, so only it gets a line number.
    error = !builder.refusal.empty()
                ? builder.refusal
                : "line " + std::to_string(lineOf(text, builder.errorPosition)) + ": " +
                      builder.errorText;
    return false;
  }
  if (root.kind != Node::Kind::Object) {
    error = "not a JSON object";
    return false;
  }
  static constexpr const char* kKnown[] = {"levelNumber",
                                           "seed",
                                           "noOfCoins",
                                           "noOfEnemies",
                                           "groundsPositions",
                                           "coinsPositions",
                                           "checkPointsPositions",
                                           "enemiesPositions",
                                           "TotalDistance",
                                           "completeLevelTriggerPosition",
                                           "dontMoveTrigger1",
                                           "dontMoveTrigger2"};
  // Runs before the lookups, so a misspelt name is reported as unknown and not as a missing
  // member.
  for (const auto& [k, v] : root.members) {
    bool known = false;
    for (const char* name : kKnown) known = known || k == name;
    if (!known) {
      error = "unknown member \"" + k + "\"";
      return false;
    }
  }
  // Sets `error` itself, so a caller that gets null just returns false.
  const auto need = [&](const char* name) -> const Node* {
    const Node* n = root.member(name);
    if (n == nullptr) error = std::string("missing member \"") + name + "\"";
    return n;
  };
  const auto bad = [&](const char* name, const char* what) {
    error = std::string("member \"") + name + "\" " + what;
    return false;
  };
  const auto range = [](std::int64_t lo, std::int64_t hi) {
    return "is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  };
  const auto badRange = [&](const char* name, std::int64_t lo, std::int64_t hi) {
    error = std::string("member \"") + name + "\" " + range(lo, hi);
    return false;
  };

  // Filled apart from `out`, so a failure halfway leaves the caller's data alone. `r` refers to
  // the record that `result` owns.
  LayoutFile result;
  LevelsData& r = *result.record;
  std::int64_t number = 0;
  const Node* n = nullptr;
  if ((n = need("levelNumber")) == nullptr) return false;
  if (!readInt(*n, 1, kLayoutRecordMaxLevel, number))
    return badRange("levelNumber", 1, kLayoutRecordMaxLevel);
  result.levelNumber = static_cast<int>(number);
  if ((n = need("seed")) == nullptr) return false;
  // The seed may use all 64 bits, so readInt with its signed bounds does not fit:
  // 18446744073709551615 is valid and comes from `unsignedValue`.
  if (n->kind != Node::Kind::Integer || (!n->unsignedTooBig && n->integer < 0))
    return bad("seed", "is not a whole number from 0 to 18446744073709551615");
  result.seed = n->unsignedTooBig ? n->unsignedValue : static_cast<std::uint64_t>(n->integer);
  constexpr auto kMaxEntries = static_cast<std::int64_t>(kLayoutRecordMaxEntries);
  if ((n = need("noOfCoins")) == nullptr) return false;
  if (!readInt(*n, 0, kMaxEntries, number)) return badRange("noOfCoins", 0, kMaxEntries);
  r.noOfCoins = static_cast<int>(number);
  if ((n = need("noOfEnemies")) == nullptr) return false;
  if (!readInt(*n, 0, kMaxEntries, number)) return badRange("noOfEnemies", 0, kMaxEntries);
  r.noOfEnemies = static_cast<int>(number);

  const std::string position = "is not {\"x\": number, \"y\": number} with both from " +
                               std::to_string(-kLayoutRecordMaxCoordinate) + " to " +
                               std::to_string(kLayoutRecordMaxCoordinate);
  // Pairs each list's name with the method that appends to it, so one loop applies the same checks
  // to all four.
  const std::pair<const char*, void (LevelsData::*)(float, float)> lists[] = {
      {"groundsPositions", &LevelsData::addToGroundsPositions},
      {"coinsPositions", &LevelsData::addToCoinsPositions},
      {"checkPointsPositions", &LevelsData::addToCheckPoinsPositions},
      {"enemiesPositions", &LevelsData::addToEnemiesPositions}};
  for (const auto& [name, add] : lists) {
    if ((n = need(name)) == nullptr) return false;
    if (n->kind != Node::Kind::Array) return bad(name, "is not an array");
    // The length is checked before any entry of the list is converted.
    if (n->items.size() > kLayoutRecordMaxEntries)
      return bad(name,
                 ("has more than " + std::to_string(kLayoutRecordMaxEntries) + " entries").c_str());
    for (std::size_t i = 0; i < n->items.size(); ++i) {
      mir::Vec2 v;
      if (!readVec2(n->items[i], v)) {
        error = std::string("member \"") + name + "\" entry " + std::to_string(i) + " " + position;
        return false;
      }
      (r.*add)(v.x, v.y);
    }
  }
  if ((n = need("TotalDistance")) == nullptr) return false;
  if (!readInt(*n, -kLayoutRecordMaxCoordinate, kLayoutRecordMaxCoordinate, number))
    return badRange("TotalDistance", -kLayoutRecordMaxCoordinate, kLayoutRecordMaxCoordinate);
  r.setTotalDistance(static_cast<int>(number));
  // readVec2 writes straight into these fields of the new record; a failed read is discarded along
  // with `result`.
  const std::pair<const char*, mir::Vec2*> singles[] = {
      {"completeLevelTriggerPosition", &r.completeLevelTriggerPosition},
      {"dontMoveTrigger1", &r.dontMoveTrigger1},
      {"dontMoveTrigger2", &r.dontMoveTrigger2}};
  for (const auto& [name, target] : singles) {
    if ((n = need(name)) == nullptr) return false;
    if (!readVec2(*n, *target)) return bad(name, position.c_str());
  }
  out = std::move(result);
  return true;
}

// The size limit is passed to the read as well, ahead of the parser's own check. Failures of
// either step get the path in front of their reason.
bool readLayoutRecordFile(const std::filesystem::path& path, LayoutFile& out, std::string& error) {
  std::string text;
  std::string why;
  if (!mir::readFile(path, text, kLayoutRecordMaxBytes, why)) {
    error = path.string() + ": " + why;
    return false;
  }
  if (!parseLayoutRecord(text, out, error)) {
    error = path.string() + ": " + error;
    return false;
  }
  return true;
}

bool writeTextFile(const std::filesystem::path& path, std::string_view text, std::string& error) {
  return mir::writeOutputFile(path, text, error);
}

std::filesystem::path layoutFolder() {
  return mir::contentFolder() / "levels";
}

// `%02d` pads but does not cut: 7 gives level_07.json and 1000000 gives level_1000000.json. The
// longest int needs 22 characters, so 32 bytes hold any name.
std::filesystem::path layoutRecordPath(const std::filesystem::path& folder, int levelNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "level_%02d.json", levelNumber);
  return folder / name;
}

}  // namespace level
