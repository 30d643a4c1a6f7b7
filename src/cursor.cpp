#include "cursor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "text.hpp"

namespace quillmap::cursor {
namespace {

constexpr const char* kNotBase64 = "this is not a cursor: it is not base64url text";
constexpr const char* kNotContent = "this is not a cursor: its content is not what a cursor holds";
constexpr const char* kNoVersion = "this is not a cursor: it has no version";
constexpr const char* kOtherVersion =
    "this cursor is of a version this server doesn't read; repeat the first call to get a new one";
constexpr const char* kOtherTool =
    "this cursor was made by another tool; pass it to the tool that returned it";

// The cursors this server writes nest three levels at most (a list inside the stored
// arguments); the limit leaves room to spare and keeps the recursive reading and writing of a
// hostile token shallow.
constexpr std::size_t kMaxDepth = 32;
// How much of a bad token an error shows.
constexpr std::size_t kShownChars = 24;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Only the canonical form is taken: a lone character over a multiple of four can hold no whole
// byte, and unused low bits in the last character would let many tokens mean one cursor.
std::optional<std::string> base64url_decode(std::string_view token) {
  if (token.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(token.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : token) {
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// Integers only: a number written with a fraction or an exponent is a float to the reader.
std::optional<std::uint64_t> unsigned_of(const json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0) {
    return static_cast<std::uint64_t>(value->get_int64());
  }
  return std::nullopt;
}

std::optional<std::int64_t> signed_of(const json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64() &&
      value->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value->get_uint64());
  }
  return std::nullopt;
}

// The members of a nested record, by name from its object form or by place from its array form
// (which must hold exactly one value per member). A missing member is null.
template <std::size_t N>
std::optional<std::array<const json::value*, N>> members_of(
    const json::value& record, const std::array<std::string_view, N>& names) {
  std::array<const json::value*, N> found{};
  if (const json::object* object = record.if_object()) {
    for (std::size_t i = 0; i < N; ++i) found[i] = object->if_contains(names[i]);
    return found;
  }
  if (const json::array* array = record.if_array(); array && array->size() == N) {
    for (std::size_t i = 0; i < N; ++i) found[i] = &(*array)[i];
    return found;
  }
  return std::nullopt;
}

std::optional<Position> read_position(const json::value& value) {
  const json::value* kind = nullptr;
  if (const json::object* object = value.if_object()) {
    kind = object->if_contains("kind");
  } else if (const json::array* array = value.if_array(); array && !array->empty()) {
    kind = &array->front();
  }
  if (kind == nullptr || !kind->is_string()) return std::nullopt;
  if (kind->get_string() == "index") {
    const auto m = members_of<2>(value, {"kind", "at"});
    if (!m) return std::nullopt;
    const auto at = unsigned_of((*m)[1]);
    if (!at) return std::nullopt;
    return Position{Position::Index{*at}};
  }
  if (kind->get_string() == "sections") {
    const auto m = members_of<4>(value, {"kind", "blocks", "references", "related"});
    if (!m) return std::nullopt;
    const auto blocks = unsigned_of((*m)[1]);
    const auto references = unsigned_of((*m)[2]);
    const auto related = unsigned_of((*m)[3]);
    if (!blocks || !references || !related) return std::nullopt;
    return Position{Position::Sections{*blocks, *references, *related}};
  }
  return std::nullopt;
}

// Null or absent is "no entry shown"; anything else must be a signed integer.
bool read_section_anchor(const json::value* value, std::optional<std::int64_t>& out) {
  if (value == nullptr || value->is_null()) return true;
  out = signed_of(value);
  return out.has_value();
}

std::optional<Anchor> read_anchor(const json::value& value) {
  if (const auto id = signed_of(&value)) return Anchor{*id};
  if (value.is_string()) return Anchor{std::string(value.get_string())};
  static constexpr std::array<std::string_view, 3> kSections = {"blocks", "references", "related"};
  // Unlike the other records, an anchor object takes no member of another name: it would be
  // a cursor of some other making.
  if (const json::object* object = value.if_object()) {
    for (const auto& member : *object) {
      if (std::find(kSections.begin(), kSections.end(), member.key()) == kSections.end()) {
        return std::nullopt;
      }
    }
  }
  const auto m = members_of<3>(value, kSections);
  if (!m) return std::nullopt;
  SectionAnchors anchors;
  if (!read_section_anchor((*m)[0], anchors.blocks) ||
      !read_section_anchor((*m)[1], anchors.references) ||
      !read_section_anchor((*m)[2], anchors.related)) {
    return std::nullopt;
  }
  return Anchor{anchors};
}

std::optional<snapshots::SnapshotKey> read_snapshot(const json::value& value) {
  const auto m = members_of<2>(value, {"started", "n"});
  if (!m) return std::nullopt;
  const auto started = unsigned_of((*m)[0]);
  const auto n = unsigned_of((*m)[1]);
  if (!started || !n) return std::nullopt;
  return snapshots::SnapshotKey{*started, *n};
}

std::optional<Cursor> read_cursor(const json::object& top) {
  const json::value* tool = top.if_contains("tool");
  const json::value* args = top.if_contains("args");
  const json::value* position = top.if_contains("position");
  const json::value* anchor = top.if_contains("anchor");
  const json::value* snapshot = top.if_contains("snapshot");
  if (!tool || !tool->is_string() || !args || !args->is_object() || !position || !anchor ||
      !snapshot) {
    return std::nullopt;
  }
  auto where = read_position(*position);
  auto last_shown = read_anchor(*anchor);
  auto key = read_snapshot(*snapshot);
  if (!where || !last_shown || !key) return std::nullopt;
  return Cursor{1,      std::string(tool->get_string()), args->get_object(),
                *where, std::move(*last_shown),          *key};
}

json::value position_json(const Position& position) {
  if (const auto* index = std::get_if<Position::Index>(&position.kind)) {
    return json::object{{"kind", "index"}, {"at", index->at}};
  }
  const auto& sections = std::get<Position::Sections>(position.kind);
  return json::object{{"kind", "sections"},
                      {"blocks", sections.blocks},
                      {"references", sections.references},
                      {"related", sections.related}};
}

json::value anchor_json(const Anchor& anchor) {
  if (const auto* id = std::get_if<Anchor::Id>(&anchor.kind)) return json::value(*id);
  if (const auto* text = std::get_if<Anchor::Text>(&anchor.kind)) return json::value(*text);
  const auto& sections = std::get<Anchor::Sections>(anchor.kind);
  json::object out;
  if (sections.blocks) out["blocks"] = *sections.blocks;
  if (sections.references) out["references"] = *sections.references;
  if (sections.related) out["related"] = *sections.related;
  return out;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  // Three bytes make four characters, written in place: a page fitted to the budget encodes a
  // cursor for each count it tries.
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  std::string out(whole * 4 + (rest == 0 ? 0 : rest + 1), '\0');
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  char* at = out.data();
  for (std::size_t i = 0; i < whole * 3; i += 3, at += 4) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    at[0] = kAlphabet[group >> 18];
    at[1] = kAlphabet[(group >> 12) & 0x3F];
    at[2] = kAlphabet[(group >> 6) & 0x3F];
    at[3] = kAlphabet[group & 0x3F];
  }
  // The last one or two bytes, without padding.
  if (rest > 0) {
    const std::size_t i = whole * 3;
    const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    at[0] = kAlphabet[group >> 18];
    at[1] = kAlphabet[(group >> 12) & 0x3F];
    if (rest == 2) at[2] = kAlphabet[(group >> 6) & 0x3F];
  }
  return out;
}

std::string encode(const Cursor& cursor) {
  // Written member by member as json::write writes the object of them, without copying the
  // arguments into one: a page fitted to the budget encodes a cursor for each count it tries.
  std::string text = "{\"v\":";
  json::write_to(text, json::value(cursor.v));
  text += ",\"tool\":";
  json::append_quoted(text, cursor.tool);
  text += ",\"args\":";
  json::write_to(text, cursor.args);
  text += ",\"position\":";
  json::write_to(text, position_json(cursor.position));
  text += ",\"anchor\":";
  json::write_to(text, anchor_json(cursor.anchor));
  text += ",\"snapshot\":{\"started\":";
  json::write_to(text, json::value(cursor.snapshot.started));
  text += ",\"n\":";
  json::write_to(text, json::value(cursor.snapshot.n));
  text += "}}";
  return base64url_encode(text);
}

Result<Cursor, errors::ToolError> decode(std::string_view token, std::string_view tool) {
  const std::optional<std::string> bytes = base64url_decode(token);
  if (!bytes) return err(invalid(token, tool, kNotBase64));
  // Our writer never escapes a surrogate, so a token holding such an escape was not ours.
  auto parsed = json::parse(*bytes, kMaxDepth, json::LoneSurrogates::kRefuse);
  if (!parsed.ok()) return err(invalid(token, tool, kNotContent));
  const json::object* top = parsed->if_object();
  const auto version = top ? unsigned_of(top->if_contains("v")) : std::nullopt;
  if (!version) return err(invalid(token, tool, kNoVersion));
  if (*version != 1) return err(invalid(token, tool, kOtherVersion));
  std::optional<Cursor> cursor = read_cursor(*top);
  if (!cursor) return err(invalid(token, tool, kNotContent));
  if (cursor->tool != tool) return err(invalid(token, tool, kOtherTool));
  return std::move(*cursor);
}

errors::ToolError invalid(std::string_view token, std::string_view tool, std::string_view reason) {
  const std::string_view head = text::first_chars(token, kShownChars);
  // The token is shown inside the error text, so bytes that are not UTF-8 become U+FFFD.
  std::string shown = text::from_bytes_lossy(head);
  if (head.size() < token.size()) shown += "...";
  return errors::ToolError::InvalidParameter{"cursor", json::quote(shown),
                                             "the nextCursor of a result of " + std::string(tool) +
                                                 ", as it was sent (" + std::string(reason) + ")",
                                             std::string(kTokenExample)};
}

errors::ToolError not_this_tools(std::string_view token, std::string_view tool,
                                 std::string_view clause) {
  return invalid(token, tool, "this is not a cursor of this tool: " + std::string(clause));
}

}  // namespace quillmap::cursor
