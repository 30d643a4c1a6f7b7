// Reading a JSON text as it arrives, piece by piece, as the events of its tokens: an answer of
// Logseq is read while the next piece is on its way, and each reader fills what it keeps of it
// (a record, a value, a text) as the tokens come, so that a long answer is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"

namespace quillmap::json_events {

/// The message of a text holding a number beyond the range of a double.
inline constexpr std::string_view kNumberOutOfRange = "number out of range";

/// What the reader of one JSON value is given as the parser reads it, in the text's order. A
/// key comes whole; a string comes in parts (most in one), the last through `string`. A number
/// comes as its value: an integer that fits as one, any other as the double nearest its text.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual void begin_object() = 0;
  virtual void key(std::string_view key) = 0;
  /// The object holding `members` members, as given (a key given twice counts twice).
  virtual void end_object(std::size_t members) = 0;
  virtual void begin_array() = 0;
  virtual void end_array(std::size_t items) = 0;
  /// A part of a string that goes on; valid only during the call.
  virtual void string_part(std::string_view part) = 0;
  /// The last part of a string (all of it, for most); valid only during the call.
  virtual void string(std::string_view last) = 0;
  virtual void int64(std::int64_t i) = 0;
  virtual void uint64(std::uint64_t u) = 0;
  virtual void number(double d) = 0;
  virtual void boolean(bool b) = 0;
  virtual void null() = 0;
};

/// A reader that keeps nothing: the text is still parsed as strictly as any.
class Skipper final : public Reader {
 public:
  void begin_object() override {}
  void key(std::string_view) override {}
  void end_object(std::size_t) override {}
  void begin_array() override {}
  void end_array(std::size_t) override {}
  void string_part(std::string_view) override {}
  void string(std::string_view) override {}
  void int64(std::int64_t) override {}
  void uint64(std::uint64_t) override {}
  void number(double) override {}
  void boolean(bool) override {}
  void null() override {}
};

/// Gives each event to two readers in turn: a value kept in two forms (such as a value built and
/// its text) is read once.
class Both final : public Reader {
 public:
  /// `first` and `second` must outlive the reader.
  Both(Reader& first, Reader& second) : first_(first), second_(second) {}
  void begin_object() override {
    first_.begin_object();
    second_.begin_object();
  }
  void key(std::string_view key) override {
    first_.key(key);
    second_.key(key);
  }
  void end_object(std::size_t members) override {
    first_.end_object(members);
    second_.end_object(members);
  }
  void begin_array() override {
    first_.begin_array();
    second_.begin_array();
  }
  void end_array(std::size_t items) override {
    first_.end_array(items);
    second_.end_array(items);
  }
  void string_part(std::string_view part) override {
    first_.string_part(part);
    second_.string_part(part);
  }
  void string(std::string_view last) override {
    first_.string(last);
    second_.string(last);
  }
  void int64(std::int64_t i) override {
    first_.int64(i);
    second_.int64(i);
  }
  void uint64(std::uint64_t u) override {
    first_.uint64(u);
    second_.uint64(u);
  }
  void number(double d) override {
    first_.number(d);
    second_.number(d);
  }
  void boolean(bool b) override {
    first_.boolean(b);
    second_.boolean(b);
  }
  void null() override {
    first_.null();
    second_.null();
  }

 private:
  Reader& first_;
  Reader& second_;
};

/// Parses one JSON text given in pieces, each read as it comes, its events given to `reader`.
/// Only blank, tab, LF and CR may surround the value; arrays and objects nest at most
/// `max_depth` levels; a number beyond the range of a double is refused. Escapes of lone
/// surrogates read as `lone` says, as in json::parse; no piece is read up to inside a UTF-8
/// character or an escape (see json_surrogates.hpp).
class Parser {
 public:
  /// `reader` must outlive the parser.
  Parser(std::size_t max_depth, Reader& reader,
         json::LoneSurrogates lone = json::LoneSurrogates::kReplace);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  /// Reads the next piece. False once the text is known not to be JSON; later pieces are then
  /// ignored, and `finish` gives the error.
  bool write(std::string_view piece);
  /// Ends the text: nothing when it was JSON, else the error, whose offset counts the bytes read
  /// before the parser stopped.
  Result<void, json::ParseError> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillmap::json_events
