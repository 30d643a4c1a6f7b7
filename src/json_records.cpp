/*
 * Reads one compact JSON object in a single forward pass, checking the members nobody asked for
 * and keeping the others. A kept scalar is decoded at once into its cell, while a kept list or
 * object stays a view of the text until the members are given, so that text must still be there
 * then. A refusal at any depth gives up the whole object, with no backtracking.
 */
#include "json_records.hpp"

#include <cstdint>

namespace quillmap::json_records {

template <bool kEscapes>
bool PlainReader::walk(std::size_t levels) {
  if (p_ == end_) return false;
  switch (*p_) {
    case '"': {
      if constexpr (kEscapes) return skip_text();
      std::string_view text;
      // The local hides the member function of that name, hence `this->`.
      return this->text(text);
    }
    case '{':
      return object<kEscapes>(levels);
    case '[':
      return list<kEscapes>(levels);
    case 't':
    case 'f': {
      bool b = false;
      return boolean(b);
    }
    case 'n':
      return take("null");
    default:
      // Also where a stray byte ends up: in `[1,]` the `]` is no digit, so the list is refused.
      return skip_number();
  }
}

bool PlainReader::scalar(json_stream::Cell& out) {
  if (p_ == end_) return false;
  switch (*p_) {
    case '"':
      out.kind = boost::json::kind::string;
      return text(out.text);
    case 't':
    case 'f':
      out.kind = boost::json::kind::bool_;
      return boolean(out.boolean);
    case 'n':
      out.kind = boost::json::kind::null;
      return take("null");
    default:
      out.kind = boost::json::kind::int64;
      return number(out.int64);
  }
}

template <bool kEscapes>
bool PlainReader::object(std::size_t levels) {
  if (levels == 0) return false;
  ++p_;
  if (take('}')) return true;
  do {
    std::string_view k;
    // Keys may hold no escapes, even where kEscapes lets text values have them.
    if (!key(k) || !walk<kEscapes>(levels - 1)) return false;
  } while (take(','));
  return take('}');
}

template <bool kEscapes>
bool PlainReader::list(std::size_t levels) {
  if (levels == 0) return false;
  ++p_;
  if (take(']')) return true;
  do {
    if (!walk<kEscapes>(levels - 1)) return false;
  } while (take(','));
  return take(']');
}

// The header's inline callers need both instantiated here, where the body is.
template bool PlainReader::walk<false>(std::size_t levels);
template bool PlainReader::walk<true>(std::size_t levels);

// A null return can leave members of the refused object behind, so `give` may follow only a
// successful read. A wanted key written twice is kept twice.
const char* RecordText::read(const char* p, const char* end) {
  PlainReader reader(p, end);
  members_.clear();
  if (!reader.take('{')) return nullptr;
  if (reader.take('}')) return reader.at();
  do {
    std::string_view key;
    if (!reader.key(key)) return nullptr;
    const std::size_t i = keys_.find(key);
    if (i == key_set::KeySet::kNone) {
      // The record itself is one level: of 8, 7 may still open inside it.
      if (!reader.pass_over(kDeepest - 1)) return nullptr;
      // Goes to the loop's condition, so the comma is still taken.
      continue;
    }
    Member& member = members_.emplace_back();
    member.key = i;
    const char* const start = reader.at();
    if (start != end && (*start == '{' || *start == '[')) {
      if (!reader.value(kDeepest - 1)) return nullptr;
      // Holds at least its two brackets, so an empty structure marks a scalar.
      member.structure = std::string_view(start, static_cast<std::size_t>(reader.at() - start));
    } else if (!reader.scalar(member.cell)) {
      return nullptr;
    }
  } while (reader.take(','));
  return reader.take('}') ? reader.at() : nullptr;
}

json::value RecordText::empty_like(std::string_view structure) {
  return structure.front() == '[' ? json::value(boost::json::array())
                                  : json::value(boost::json::object());
}

// The result lives in `scratch_`, which `give` releases at its end.
json::value RecordText::build(std::string_view structure) {
  // PlainReader passed it, which takes only what the skimmer builds.
  return builder_.build(structure, boost::json::storage_ptr(&scratch_));
}

}  // namespace quillmap::json_records
