#include "json_records.hpp"

#include <cstdint>

namespace quillmap::json_records {
namespace {

// Reads plain values from their text, checking them as the parser would, or refuses; `levels`
// is how many lists and objects may still open.
class PlainReader : public json_rows::CellReader {
 public:
  using CellReader::CellReader;

  bool value(std::size_t levels) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '"': {
        std::string_view text;
        return this->text(text);
      }
      case '{':
        return object(levels);
      case '[':
        return list(levels);
      case 't':
      case 'f': {
        bool b = false;
        return boolean(b);
      }
      case 'n':
        return take("null");
      default: {
        std::int64_t i = 0;
        return number(i);
      }
    }
  }

  // A value that is no list or object, as the parser gives it to a sink.
  bool scalar(json_stream::Cell& out) {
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

  // A key and its colon.
  bool key(std::string_view& out) { return text(out) && take(':'); }

 private:
  bool object(std::size_t levels) {
    if (levels == 0) return false;
    ++p_;
    if (take('}')) return true;
    do {
      std::string_view k;
      if (!key(k) || !value(levels - 1)) return false;
    } while (take(','));
    return take('}');
  }
  bool list(std::size_t levels) {
    if (levels == 0) return false;
    ++p_;
    if (take(']')) return true;
    do {
      if (!value(levels - 1)) return false;
    } while (take(','));
    return take(']');
  }
};

}  // namespace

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
      if (!reader.value(kDeepest - 1)) return nullptr;
      continue;
    }
    Member& member = members_.emplace_back();
    member.key = i;
    const char* const start = reader.at();
    if (start != end && (*start == '{' || *start == '[')) {
      if (!reader.value(kDeepest - 1)) return nullptr;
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

json::value RecordText::build(std::string_view structure) {
  // PlainReader passed it, which takes only what the skimmer builds.
  return builder_.build(structure, boost::json::storage_ptr(&scratch_));
}

}  // namespace quillmap::json_records
