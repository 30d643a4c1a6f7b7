/*
 * Turns the three editor answers into one result in stages: classify sorts them into pointers,
 * names_to_look_up lists the page ids that still lack a name, build_context slims the blocks under
 * their page names, and fit_to_budget shortens the selection. Names found for the missing ids have
 * to be in the map before build_context runs. The Current behind a Classified must stay alive and
 * unchanged until then, as the stages share its values by pointer.
 */
#include "tools/get_current/context.hpp"

#include <algorithm>
#include <utility>

#include "block_budget.hpp"
#include "entity.hpp"
#include "paging.hpp"
#include "slim.hpp"
#include "text.hpp"
#include "truncation.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_current {
namespace {

constexpr std::string_view kNoPageOpen =
    "No page is open in LogSeq (for example the All Pages view is showing).";

// if_object yields null for anything but an object, so a uuid pair is rejected here before a
// member is read.
bool has_content_text(const json::value& child) {
  const json::object* object = child.if_object();
  if (object == nullptr) return false;
  const json::value* content = object->if_contains("content");
  return content != nullptr && content->is_string();
}

// The blocks whose pages are named: the focused block, then every selected object.
std::vector<const json::value*> blocks_to_name(const Classified& classified) {
  // The focused block has to come first: build_context takes the open page from the front of this
  // list when there is no page record. A block both focused and selected appears twice.
  std::vector<const json::value*> blocks;
  if (classified.focused) blocks.push_back(classified.focused);
  blocks.insert(blocks.end(), classified.selected.begin(), classified.selected.end());
  return blocks;
}

}  // namespace

json::object CurrentContext::into_value() const {
  json::object out;
  if (has_more) out["hasMore"] = *has_more;
  if (warnings) {
    json::array list;
    for (const meta::Warning& warning : *warnings) list.push_back(warning.to_json());
    out["warnings"] = std::move(list);
  }
  if (message) out["message"] = *message;
  out["page"] = page ? json::value(*page) : json::value(nullptr);
  if (focused_block) out["focusedBlock"] = *focused_block;
  if (selected_blocks) {
    out["selectedBlocks"] = json::array(selected_blocks->begin(), selected_blocks->end());
  }
  return out;
}

bool is_block_entity(const json::value& value) {
  const json::object* object = value.if_object();
  if (object == nullptr || object->contains("name")) return false;
  const json::value* uuid = object->if_contains("uuid");
  return uuid != nullptr && uuid->is_string() && object->contains("page");
}

std::optional<std::int64_t> block_page_id(const json::value& block) {
  return entity::id_of(entity::page_of(&block));
}

Classified classify(const Current& current) {
  Classified out;
  const json::value* in_view = nullptr;
  if (current.page && current.page->is_object()) {
    if (is_block_entity(*current.page)) {
      in_view = &*current.page;
    } else if (current.page->get_object().contains("name")) {
      out.page_record = &*current.page;
    }
  }
  // A block being edited wins over the block in view, which is then dropped altogether. An answer
  // that is neither a named page nor a block entity leaves page_record null and adds no focus.
  out.focused = current.block && current.block->is_object() ? &*current.block : in_view;
  if (current.selection) {
    for (const json::value& block : *current.selection) {
      if (block.is_object()) out.selected.push_back(&block);
    }
  }
  return out;
}

NameLookup names_to_look_up(const Classified& classified) {
  NameLookup out;
  // The open page's record already names its own blocks, so seeding the map with it keeps their
  // page out of the ids to ask for.
  if (classified.page_record) {
    if (const auto id = entity::own_id(classified.page_record)) {
      out.names[*id] = entity::page_display_name(classified.page_record);
    }
  }
  for (const json::value* block : blocks_to_name(classified)) {
    const auto id = block_page_id(*block);
    if (!id || out.names.contains(*id)) continue;
    // The linear search keeps first-seen order while dropping repeats. With page 9 open and blocks
    // on pages 7, 9 and 7, missing ends up as just 7.
    if (std::ranges::find(out.missing, *id) != out.missing.end()) continue;
    out.missing.push_back(*id);
  }
  return out;
}

json::object with_fetched_children(const json::object& block) {
  const json::array* children = block_budget::children_of(block);
  if (children == nullptr) return block;
  json::object out;
  out.reserve(block.size());
  for (const auto& member : block) {
    // The old children are skipped because the filtered list is added under the same key after the
    // loop, which puts it last. If no child passes, the block still gets an empty array.
    if (member.key() != "children") out.emplace(member.key(), member.value());
  }
  json::array fetched;
  for (const json::value& child : *children) {
    if (has_content_text(child)) fetched.emplace_back(with_fetched_children(child.get_object()));
  }
  out.emplace("children", std::move(fetched));
  return out;
}

json::object slim_with_page(const PageNames& names, const json::value& block) {
  // The view stays empty when the block has no page id or the map lacks it. Otherwise it points
  // into names, which must outlive the slimming below. get_object needs block to be an object,
  // which classify ensures.
  std::string_view name;
  if (const auto id = block_page_id(block)) {
    if (const auto found = names.find(*id); found != names.end()) name = found->second;
  }
  return slim::to_slim_block(with_fetched_children(block.get_object()), name);
}

meta::Warning page_names_unavailable(bool no_page) {
  std::string message =
      "LogSeq returned no answer when looking up the pages of the focused or selected blocks "
      "(possibly no graph open or a re-index in progress), so ";
  message += no_page ? "their page names are missing and the open page could not be determined"
                     : "their page names are missing";
  message += ". This does not mean no page is open. ";
  return meta::unavailable("page_names_unavailable", std::move(message));
}

CurrentContext build_context(const Classified& classified, const PageNames& names,
                             bool names_available) {
  CurrentContext context;
  if (classified.page_record) {
    context.page = slim::to_slim_page(*classified.page_record);
  } else if (const std::vector<const json::value*> blocks = blocks_to_name(classified);
             !blocks.empty()) {
    // Without a page record, the page is that of the focused block, or of the first selected one
    // when nothing has focus. Later blocks are not tried. A name "Project Notes" gives name
    // "project notes" and keeps originalName as found.
    if (const auto id = block_page_id(*blocks.front())) {
      if (const auto found = names.find(*id); found != names.end() && !found->second.empty()) {
        context.page =
            json::object{{"name", text::to_lower(found->second)}, {"originalName", found->second}};
      }
    }
  }
  // A failed lookup can't prove that no page is open, so it yields the warning and never the
  // message. The warning is chosen after context.page is settled, because its wording depends on
  // whether a page was found.
  if (!names_available) {
    context.warnings = {page_names_unavailable(!context.page)};
    context.has_more = false;
  } else if (!context.page) {
    context.message = std::string(kNoPageOpen);
  }
  if (classified.focused) context.focused_block = slim_with_page(names, *classified.focused);
  if (!classified.selected.empty()) {
    std::vector<json::value> selected;
    selected.reserve(classified.selected.size());
    for (const json::value* block : classified.selected) {
      selected.emplace_back(slim_with_page(names, *block));
    }
    context.selected_blocks = std::move(selected);
  }
  return context;
}

CurrentContext cut_selection(const CurrentContext& context, std::uint64_t kept, std::uint64_t total,
                             bool over_budget) {
  CurrentContext cut = context;
  // Warnings already in the context, such as the one for missing page names, are kept ahead of the
  // size warning.
  std::vector<meta::Warning> warnings = context.warnings.value_or(std::vector<meta::Warning>{});
  warnings.push_back(truncation::size_truncation_warning(truncation::SizeCut{
      std::nullopt, "selected blocks",
      "The last blocks of the selection are left out. A selection can't be paged and no "
      "parameter raises this limit: select fewer blocks, or read the page with logseq_get_page "
      "and detail \"full\".",
      kept, total, over_budget}));
  cut.has_more = std::ranges::any_of(
      warnings, [](const meta::Warning& warning) { return warning.how_to_fetch_all.has_value(); });
  cut.warnings = std::move(warnings);
  // The guard lets resize only shrink the list, since a larger kept would pad it with null blocks.
  if (cut.selected_blocks && cut.selected_blocks->size() > kept) cut.selected_blocks->resize(kept);
  return cut;
}

std::uint64_t rendered_size(const CurrentContext& context, std::uint64_t n) {
  const std::uint64_t total = context.selected_blocks ? context.selected_blocks->size() : 0;
  // A cut selection is measured with its size warning included, since that text takes up budget
  // too.
  const CurrentContext sized = n < total ? cut_selection(context, n, total, false) : context;
  return text::count_chars(json::write(sized.into_value()));
}

CurrentContext fit_to_budget(CurrentContext context) {
  const std::uint64_t total = context.selected_blocks ? context.selected_blocks->size() : 0;
  const auto fits = [&](std::uint64_t n) {
    return rendered_size(context, n) <= paging::kResultBudget;
  };
  if (total < 2 || fits(total)) return context;
  const bool one_fits = fits(1);
  std::uint64_t kept = 1;
  // Binary search for the largest count that fits, relying on the size growing with n: low always
  // fits and high never does. With 10 blocks of which 6 fit, the middles are 5 (fits), 7 (too big)
  // and 6 (fits), so kept is 6. If even one block is too big, the search is skipped and kept stays
  // 1.
  if (total > 2 && one_fits) {
    std::uint64_t low = 1;
    std::uint64_t high = total;
    while (high - low > 1) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (fits(middle)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    kept = low;
  }
  // The last argument is false whenever the search ran, as it is in rendered_size, so the result
  // returned is the one that was measured.
  return cut_selection(context, kept, total, !one_fits);
}

}  // namespace quillmap::tools::get_current
