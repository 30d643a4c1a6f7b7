// A timeline kept for its later pages holds what those pages read and no more. Its blocks come
// with every member the answer gave (references, parent, paths, format), while the slim and the
// counts forms show a few of them: kept whole, a year of blocks held three times the memory its
// pages read, filled in fresh by every call that kept one.
#pragma once

#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/timeline.hpp"

namespace quillmap::tools::explore_timeline::kept {

/// Whether the pages of these arguments read only part of each block: the slim and the counts
/// forms do, unless slim blocks are resolved, which reads them whole.
bool shows_part(const Args& args);

/// The timeline with its entries built again in memory of their own, each block with only the
/// members the pages of `args` read (see shows_part) and each day's page as no more than its
/// name, and its anchors pointed at them; its counts, weight and the rest as the whole's. Its
/// pages are those of the whole, which is left as it is.
Timeline shown_part(const Timeline& whole, const Args& args);

/// Whether `part` is what shown_part(whole, args) gives, its memory and anchors aside: for a part
/// kept already of a timeline read with the same arguments, which may then be kept again instead
/// of a copy of its own.
bool same_part(const Timeline& part, const Timeline& whole, const Args& args);

}  // namespace quillmap::tools::explore_timeline::kept
