// The readers that take an answer as it arrives, beside the readers of the whole answer: the same
// body, parsed whole for one and cut into pieces for the other, must give the same records or the
// same first error, text and path. Shared by the unit test and the answers fuzz target, so both
// hold every streaming reader to its twin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_budget.hpp"
#include "block_tree.hpp"
#include "client.hpp"
#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "support/whole_answers.hpp"
#include "tools/explore_context/wire.hpp"
#include "tools/explore_network/wire.hpp"
#include "tools/explore_timeline/camelized.hpp"
#include "tools/find_blocks/wire.hpp"
#include "tools/find_pages/wire.hpp"
#include "tools/get_block/wire.hpp"
#include "wire/answers.hpp"

namespace quillmap::testing::answer_pieces {

/// One reader in both forms. Each gives what it read as text: the records one per line, "nothing"
/// for a null answer, or the first failure ("not JSON", "too deep", "api error", or the shape
/// error).
struct Reader {
  std::string_view name;
  std::string (*whole)(std::string_view body);
  std::string (*pieces)(const std::vector<std::string_view>& pieces);
};

/// The body cut into pieces at places drawn from `seed`: from one piece (seed 0) to many of a few
/// bytes.
inline std::vector<std::string_view> cut(std::string_view body, std::uint64_t seed) {
  if (seed == 0 || body.empty()) return {body};
  std::vector<std::string_view> pieces;
  std::uint64_t state = seed;
  // Pieces mostly short when the seed is small, up to the whole body for large ones.
  const std::uint64_t longest = 1 + (seed % 3 == 0 ? body.size() : seed % 64);
  while (!body.empty()) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::size_t length = 1 + static_cast<std::size_t>((state >> 33) % longest);
    pieces.push_back(body.substr(0, length));
    body.remove_prefix(std::min(length, body.size()));
  }
  return pieces;
}

namespace detail {

inline bool is_api_error(const json::value& answer) {
  const json::object* object = answer.if_object();
  return object != nullptr && object->contains("error");
}

inline std::string describe(const json::value& v) {
  return json::write(v);
}

// A block with its text: the text alone when it is the block's, so that it reads as the block
// read whole does.
inline std::string describe(const wire::WrittenBlock& block) {
  if (!block.built) {
    // A block kept as its text only reads as the block the text holds, counted as it is, and is
    // that block when it was read back.
    auto read = json::parse(block.written, client::kMaxAnswerDepth);
    if (!read.ok()) return "unreadable text " + std::string(block.written);
    const std::string written = json::write(*read);
    if (!block.block.is_null() && json::write(block.block) != written) {
      return "read back as " + json::write(block.block) + " from " + written;
    }
    if (block.blocks != block_budget::count_block(*read)) {
      return std::to_string(block.blocks) + " blocks counted in " + written;
    }
    if (block.written == written) return written;
    return "text " + std::string(block.written) + " of " + written;
  }
  const std::string written = json::write(block.block);
  if (block.written == written) return written;
  return "text " + std::string(block.written) + " of " + written;
}

inline std::string describe(const std::optional<json::value>& v) {
  return v ? json::write(*v) : "(null)";
}

inline std::string describe(const entity::shape::PropertyValue& value) {
  struct Describe {
    std::string operator()(const entity::shape::PropertyValue::Text& t) const {
      return json::quote(t.text);
    }
    std::string operator()(const entity::shape::PropertyValue::Number& n) const {
      return json::write(json::value(n.number));
    }
    std::string operator()(const entity::shape::PropertyValue::Bool& b) const {
      return b.value ? "true" : "false";
    }
    std::string operator()(const entity::shape::PropertyValue::Texts& t) const {
      std::string out = "[";
      for (const std::string& text : t.texts) out += json::quote(text) + ",";
      return out + "]";
    }
    std::string operator()(const entity::shape::PropertyValue::Other&) const { return "other"; }
  };
  return std::visit(Describe{}, value.kind);
}

inline std::string describe(const tools::find_pages::wire::ListedEntity& page) {
  std::string out = json::quote(page.name()) + " " + json::quote(page.display()) + " aliases";
  for (const std::int64_t id : page.alias_ids()) out += " " + std::to_string(id);
  if (const auto* properties = page.properties()) {
    out += " properties";
    for (const auto& [key, value] : *properties) {
      out += " " + json::quote(key) + "=" + describe(value);
    }
  }
  return out + " id " + std::to_string(page.id) + (page.has_file ? " file" : "");
}

inline std::string describe(const tools::explore_network::wire::ConnectedRow& row) {
  return std::to_string(row.source) + " " + std::to_string(row.connected) + " " +
         json::quote(row.name) + " " + json::quote(row.original_name) + " " +
         (row.journal ? "journal " : "") + std::to_string(static_cast<int>(row.type)) + " " +
         std::to_string(row.count) + " " + (row.content ? json::quote(*row.content) : "-");
}

inline std::string describe(const tools::find_blocks::wire::Hit& hit) {
  return std::to_string(hit.id) + " " + std::to_string(hit.written_size) + " " +
         std::string(hit.text);
}

inline std::string describe(const tools::explore_context::references::KeptGroup& group) {
  std::string out = json::quote(group.name) + " " + std::to_string(group.id) + " " +
                    std::to_string(group.blocks) + " blocks";
  for (const auto& row : group.references) {
    out += " " + std::string(row.block.text) +
           (row.block.id ? "#" + std::to_string(*row.block.id) : "") + " on " +
           std::string(row.source_page);
  }
  for (const auto& page : group.pages) out += " page " + std::string(page.text);
  return out;
}

template <class Records>
std::string describe(const Result<std::optional<Records>, wire::ShapeError>& read) {
  if (!read.ok()) {
    return "error " + read.error().method + " " + read.error().path + ": " + read.error().problem;
  }
  if (!*read) return "nothing";
  std::string out;
  for (const auto& record : **read) out += describe(record) + "\n";
  return out;
}

// The whole answer as the client reads it, then the reader.
template <class Read>
std::string whole(std::string_view body, Read read) {
  auto answer = json::parse(body, client::kMaxAnswerDepth);
  if (!answer.ok()) return answer.error().too_deep ? "too deep" : "not JSON";
  if (is_api_error(*answer)) return "api error";
  return describe(read(std::move(*answer)));
}

// Gives each piece to the parser from memory of its own that is freed once the piece is read, as
// the client's read buffer is reused: a reader that keeps a view of a piece past it is caught.
inline void write_each(json_events::Parser& parser, const std::vector<std::string_view>& pieces) {
  for (const std::string_view piece : pieces) {
    const auto own = std::make_unique<char[]>(piece.size());
    std::copy(piece.begin(), piece.end(), own.get());
    parser.write(std::string_view(own.get(), piece.size()));
  }
}

// The pieces as the client gives them to a sink that reads each element as its tokens come: the
// answer when it was no list, or the failure of a body that is no answer ("not JSON", "too deep",
// "api error").
inline Result<std::optional<json::value>, std::string> list_answer(
    const std::vector<std::string_view>& pieces, json_list::ElementSink& sink) {
  json_list::ListReader list(sink);
  json_events::Parser parser(client::kMaxAnswerDepth, list);
  write_each(parser, pieces);
  auto read = parser.finish();
  if (!read.ok()) return err(std::string(read.error().too_deep ? "too deep" : "not JSON"));
  std::optional<json::value> answer = list.take();
  if (answer && is_api_error(*answer)) return err(std::string("api error"));
  return answer;
}

// The pieces as the client gives them to a streaming reader, then what the reader took.
template <class MakeReader>
std::string pieces(const std::vector<std::string_view>& pieces, MakeReader make_reader) {
  const auto reader = make_reader();
  auto answer = list_answer(pieces, *reader);
  if (!answer.ok()) return answer.error();
  return describe(reader->take(std::move(*answer)));
}

// The hits of a block search, read whole and as they arrive.
inline std::string whole_hits(std::string_view body, bool has_text,
                              tools::find_blocks::wire::Kept kept) {
  json::WrittenTexts texts;
  return whole(body, [&](json::value v) { return whole_answers::hits(v, has_text, kept, texts); });
}

inline std::string pieces_hits(const std::vector<std::string_view>& p, bool has_text,
                               tools::find_blocks::wire::Kept kept) {
  return pieces(p, [&] {
    return std::make_shared<tools::find_blocks::wire::HitsSink>(
        has_text, kept, std::make_shared<json::WrittenTexts>());
  });
}

inline constexpr std::string_view kTreeMethod = "logseq.Editor.getPageBlocksTree";

// Build limits (characters of the blocks' texts before a block) under which the blocks of a
// tree, or a block's children, are built: the first few of the bodies tested, or every one, each
// weighed as it is read.
inline constexpr std::uint64_t kFirstBlocksChars = 48;
inline constexpr std::uint64_t kEveryBlockChars = std::uint64_t{1} << 40;

inline std::shared_ptr<wire::PageBlocksTreeReader> page_blocks_tree_reader(
    std::uint64_t build_chars) {
  return std::make_shared<wire::PageBlocksTreeReader>(
      kTreeMethod, json::storage_ptr(), std::make_shared<json::WrittenTexts>(), build_chars);
}

// A block answer as its whole reader gives it: the block written, "nothing", or the error.
inline std::string describe_block(
    const Result<std::optional<json::value>, wire::ShapeError>& read) {
  if (!read.ok()) {
    return "error " + read.error().method + " " + read.error().path + ": " + read.error().problem;
  }
  return *read ? json::write(**read) : "nothing";
}

// A block read with its children's texts, described as the whole reader's block when each text
// is that child's; a text that is not, or a count of texts that is not the children's, shows.
// Children read as texts only (past `build_chars` characters of texts) are read back from them into
// the block's children, and a count of their blocks that is not theirs shows.
inline std::string block_with_texts(
    const std::vector<std::string_view>& pieces,
    std::uint64_t build_chars = std::numeric_limits<std::uint64_t>::max()) {
  const auto reader = std::make_shared<wire::BlockChildrenReader>(
      tools::get_block::wire::kGetBlock, json::storage_ptr(),
      std::make_shared<json::WrittenTexts>(), build_chars);
  json_events::Parser parser(client::kMaxAnswerDepth, *reader);
  write_each(parser, pieces);
  auto done = parser.finish();
  if (!done.ok()) return done.error().too_deep ? "too deep" : "not JSON";
  json::value answer = reader->answer();
  if (is_api_error(answer)) return "api error";
  auto read = reader->take(std::move(answer));
  if (!read.ok()) return describe_block(err(std::move(read).error()));
  if (!*read) return describe_block(std::optional<json::value>());
  json::value& block = (*read)->block;
  std::string notes;
  const std::vector<std::string_view>& texts = (*read)->children.items;
  json::value* children = block.as_object().if_contains("children");
  json::array none;
  json::array& blocks = children && children->is_array() ? children->get_array() : none;
  if (texts.size() != blocks.size()) notes += " with " + std::to_string(texts.size()) + " texts";
  for (std::size_t i = 0; i < std::min(texts.size(), blocks.size()); ++i) {
    if (texts[i] != json::write(blocks[i])) notes += " text " + std::string(texts[i]) + " of child";
  }
  for (const wire::WrittenBlock& unbuilt : (*read)->unbuilt) {
    auto child = json::parse(unbuilt.written, client::kMaxAnswerDepth);
    if (!child.ok()) return "unreadable text " + std::string(unbuilt.written);
    if (unbuilt.blocks != block_budget::count_block(*child)) {
      notes += " " + std::to_string(unbuilt.blocks) + " blocks counted in a child";
    }
    if (json::write(*child) != unbuilt.written) notes += " text " + std::string(unbuilt.written);
    blocks.push_back(std::move(*child));
  }
  return describe_block(std::optional(block)) + notes;
}

// A block row as a reader that camelizes rows as they are read gives it: as camelize_keys gives
// it, with "children" and "level" then set to null.
inline json::object camelized_row(json::object row) {
  json::object out = block_tree::camelize_keys(std::move(row));
  for (const std::string_view key : {"children", "level"}) {
    if (json::value* member = out.if_contains(key)) {
      *member = nullptr;
    } else {
      out.emplace(key, nullptr);
    }
  }
  return out;
}

using NetworkRows = Result<std::optional<std::vector<tools::explore_network::wire::ConnectedRow>>,
                           wire::ShapeError>;

// The network rows a folding reader handed its taker, copied out as they came, as the keeping
// reader's records are; its failure, or nothing, as that reader's; or the failure of a body that
// is no answer.
inline Result<NetworkRows, std::string> folded_rows(const std::vector<std::string_view>& pieces,
                                                    bool with_snippets) {
  namespace network = tools::explore_network::wire;
  std::vector<network::ConnectedRow> taken;
  const auto reader =
      network::connected_rows_folder(with_snippets, [&taken](const network::ConnectedRowView& row) {
        taken.push_back({row.source, row.connected, std::string(row.name),
                         std::string(row.original_name), row.journal, row.type, row.count,
                         row.content ? std::optional<std::string>(*row.content) : std::nullopt});
      });
  auto answer = list_answer(pieces, *reader);
  if (!answer.ok()) return err(std::move(answer).error());
  auto read = reader->take(std::move(*answer));
  if (!read.ok()) return NetworkRows(err(std::move(read).error()));
  if (!*read) return NetworkRows(std::nullopt);
  return NetworkRows(std::optional(std::move(taken)));
}

inline std::string folded_network_rows(const std::vector<std::string_view>& pieces,
                                       bool with_snippets) {
  auto rows = folded_rows(pieces, with_snippets);
  if (!rows.ok()) return rows.error();
  return describe(*rows);
}

// The whole readers of a page's block tree and of a block with its children, which several
// streaming forms are held against.
inline std::string whole_page_blocks_tree(std::string_view body) {
  return whole(body,
               [](json::value v) { return wire::page_blocks_tree(kTreeMethod, std::move(v)); });
}

inline std::string whole_block(std::string_view body) {
  auto answer = json::parse(body, client::kMaxAnswerDepth);
  if (!answer.ok()) return answer.error().too_deep ? "too deep" : "not JSON";
  if (is_api_error(*answer)) return "api error";
  return describe_block(tools::get_block::wire::block(std::move(*answer)));
}

}  // namespace detail

/// What `sink` takes of `body`, a JSON text, given to it whole as the client gives a list answer.
template <class Sink>
auto streamed(std::string_view body, Sink& sink) {
  auto answer = detail::list_answer({body}, sink);
  return sink.take(answer.ok() ? std::move(*answer) : std::nullopt);
}

/// The rows of the network tool's query read from `body` as the folding reader reads them,
/// copied out as they came.
inline detail::NetworkRows streamed_network_rows(std::string_view body, bool with_snippets) {
  auto rows = detail::folded_rows({body}, with_snippets);
  return rows.ok() ? std::move(*rows) : detail::NetworkRows(std::nullopt);
}

/// Every reader that has a streaming form.
inline const std::vector<Reader>& readers() {
  using detail::pieces;
  using detail::whole;
  namespace find_pages = tools::find_pages::wire;
  namespace find_blocks = tools::find_blocks::wire;
  namespace context = tools::explore_context::wire;
  namespace network = tools::explore_network::wire;
  using Pieces = const std::vector<std::string_view>&;
  static const std::vector<Reader> kReaders{
      {"all pages",
       [](std::string_view b) {
         return whole(b, [](json::value v) { return whole_answers::all_pages(v); });
       },
       [](Pieces p) { return pieces(p, [] { return find_pages::pages_reader(); }); }},
      {"all pages, properties only checked",
       [](std::string_view b) {
         return whole(b, [](json::value v) {
           return whole_answers::all_pages(v, entity::shape::Properties::Checked);
         });
       },
       [](Pieces p) {
         return pieces(p,
                       [] { return find_pages::pages_reader(entity::shape::Properties::Checked); });
       }},
      {"block search hits",
       [](std::string_view b) { return detail::whole_hits(b, false, find_blocks::Kept::kWhole); },
       [](Pieces p) { return detail::pieces_hits(p, false, find_blocks::Kept::kWhole); }},
      {"block search hits with a text",
       [](std::string_view b) { return detail::whole_hits(b, true, find_blocks::Kept::kWhole); },
       [](Pieces p) { return detail::pieces_hits(p, true, find_blocks::Kept::kWhole); }},
      {"linked references",
       [](std::string_view b) {
         json::WrittenTexts texts;
         return whole(
             b, [&texts](json::value v) { return whole_answers::linked_references(v, texts); });
       },
       [](Pieces p) {
         return pieces(p, [] {
           return std::make_shared<context::LinkedReferencesSink>(
               std::make_shared<json::WrittenTexts>());
         });
       }},
      {"network rows folded",
       [](std::string_view b) {
         return whole(b, [](json::value v) { return whole_answers::connected_rows(v); });
       },
       [](Pieces p) { return detail::folded_network_rows(p, false); }},
      {"network rows with snippets folded",
       [](std::string_view b) {
         return whole(b,
                      [](json::value v) { return whole_answers::connected_rows_with_snippets(v); });
       },
       [](Pieces p) { return detail::folded_network_rows(p, true); }},
      {"rows of blocks",
       [](std::string_view b) {
         return whole(b, [](json::value v) { return wire::rows_of_blocks(std::move(v)); });
       },
       [](Pieces p) { return pieces(p, [] { return wire::rows_of_blocks_reader(); }); }},
      {"rows of blocks camelized",
       [](std::string_view b) {
         return whole(b, [](json::value v) {
           auto rows = wire::rows_of_blocks(std::move(v));
           if (rows.ok() && *rows) {
             for (std::optional<json::value>& cell : **rows) {
               if (cell) *cell = detail::camelized_row(std::move(cell->as_object()));
             }
           }
           return rows;
         });
       },
       [](Pieces p) {
         return pieces(p, [] { return tools::explore_timeline::camelized::block_rows_reader(); });
       }},
      {"pulled page rows",
       [](std::string_view b) {
         return whole(b, [](json::value v) { return wire::pulled_page_rows(std::move(v)); });
       },
       [](Pieces p) { return pieces(p, [] { return wire::pulled_page_rows_reader(); }); }},
      {"page blocks tree", detail::whole_page_blocks_tree,
       [](Pieces p) {
         return pieces(p, [] { return wire::page_blocks_tree_reader(detail::kTreeMethod); });
       }},
      {"page blocks tree with texts", detail::whole_page_blocks_tree,
       [](Pieces p) {
         return pieces(p, [] {
           return detail::page_blocks_tree_reader(std::numeric_limits<std::uint64_t>::max());
         });
       }},
      {"block with its children's texts", detail::whole_block,
       [](Pieces p) { return detail::block_with_texts(p); }},
      {"block with its later children as texts only", detail::whole_block,
       [](Pieces p) { return detail::block_with_texts(p, 1); }},
      {"page blocks tree with the later blocks as texts only", detail::whole_page_blocks_tree,
       [](Pieces p) {
         return pieces(p, [] {
           // Past the first block's text, blocks are only checked and counted.
           return detail::page_blocks_tree_reader(1);
         });
       }},
      // Last, so that the fuzz seeds that name the readers before them by letter still do.
      {"block search hits kept slim",
       [](std::string_view b) { return detail::whole_hits(b, false, find_blocks::Kept::kSlim); },
       [](Pieces p) { return detail::pieces_hits(p, false, find_blocks::Kept::kSlim); }},
      {"block search hits with a text kept slim",
       [](std::string_view b) { return detail::whole_hits(b, true, find_blocks::Kept::kSlim); },
       [](Pieces p) { return detail::pieces_hits(p, true, find_blocks::Kept::kSlim); }},
      // Blocks built from their texts past the parser, a few and then the later as texts only,
      // or all of them.
      {"block with its first children built, the later as texts only", detail::whole_block,
       [](Pieces p) { return detail::block_with_texts(p, detail::kFirstBlocksChars); }},
      {"block with every child built, each by its text", detail::whole_block,
       [](Pieces p) { return detail::block_with_texts(p, detail::kEveryBlockChars); }},
      {"page blocks tree with its first blocks built, the later as texts only",
       detail::whole_page_blocks_tree,
       [](Pieces p) {
         return pieces(p,
                       [] { return detail::page_blocks_tree_reader(detail::kFirstBlocksChars); });
       }},
      {"page blocks tree with every block built, each by its text", detail::whole_page_blocks_tree,
       [](Pieces p) {
         return pieces(p, [] { return detail::page_blocks_tree_reader(detail::kEveryBlockChars); });
       }},
  };
  return kReaders;
}

}  // namespace quillmap::testing::answer_pieces
