// The reader of the network tool's link query: one row per (page asked about, linked page,
// kind of link), with its count and, when asked, the content of the block that best shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_network::wire {

using quillmap::wire::ShapeError;

inline constexpr std::string_view kMethod = "logseq.DB.datascriptQuery";

enum class RowType { Outbound, Inbound, Degree };

struct ConnectedRow {
  std::int64_t source = 0;
  std::int64_t connected = 0;
  std::string name;
  std::string original_name;
  bool journal = false;
  RowType type = RowType::Outbound;
  std::int64_t count = 0;
  std::optional<std::string> content;  // only from a query with the snippet key

  friend bool operator==(const ConnectedRow&, const ConnectedRow&) = default;
};

/// Nothing for a null answer (Logseq had none), else the rows in answer order.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows(
    const json::value& answer);

/// The same for a query asked with the snippet key: one more cell per row.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows_with_snippets(
    const json::value& answer);

/// `connected_rows`, or with `with_snippets` `connected_rows_with_snippets`, for an answer that the
/// client gives row by row as it arrives.
std::shared_ptr<quillmap::wire::ElementReader<ConnectedRow>> connected_rows_reader(
    bool with_snippets);

}  // namespace quillmap::tools::explore_network::wire
