// The Datalog query that fetches the targets of block references and embeds: the blocks named
// by uuid, the blocks up to three levels below embedded blocks, and embedded pages with their
// top-level blocks, all in one question. Pure: the resolution sends it.
#pragma once

#include <span>
#include <string>

#include "edn.hpp"

namespace quillmap::resolve_refs::queries {

/// One row per entity: every block of `uuids`, every block one to three levels below a block of
/// `below`, and for each lower-case name of `names` the page and its top-level blocks. Uuids go
/// into the text; the names are the one input. At least one of `uuids` and `names` must be
/// non-empty: a query for nothing is a defect of the caller and stops the program.
edn::Query ref_targets(std::span<const edn::BlockUuid> uuids, std::span<const edn::BlockUuid> below,
                       std::span<const std::string> names);

}  // namespace quillmap::resolve_refs::queries
