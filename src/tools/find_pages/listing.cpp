#include "tools/find_pages/listing.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "fuzzy.hpp"
#include "order.hpp"
#include "paging.hpp"
#include "snapshots.hpp"
#include "text.hpp"

namespace quillmap::tools::find_pages {
namespace {

// Candidates listed for a name that several pages answer to; the count says how many there are.
constexpr std::size_t kMostCandidates = 10;
constexpr std::size_t kMostSuggestions = 3;
// Records listed, or pages nested, per slice of a listing's building: a few milliseconds of work.
constexpr std::size_t kSlice = 16384;

// The listed pages by id, the last of the pages that share an id standing for it: the pages'
// positions sorted by id rather than a hash map, whose node per page a graph of 100 000 pages
// pays for in time.
class PagesById {
 public:
  explicit PagesById(const wire::Pages& pages) : pages_(pages) {
    positions_.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
      positions_.push_back(static_cast<std::uint32_t>(i));
    const auto by_id = [&](std::uint32_t a, std::uint32_t b) { return pages[a].id < pages[b].id; };
    // Logseq lists its pages in id order, which needs no sort.
    if (!std::is_sorted(positions_.begin(), positions_.end(), by_id)) {
      std::stable_sort(positions_.begin(), positions_.end(), by_id);
    }
  }

  // The page of `id`, found from `from` on (a position in id order, 0 at first), which moves past
  // the ids below it: ids asked in ascending order are found in one walk along the pages, where a
  // search per id would miss the cache at most of its steps on a graph of 100 000 pages.
  const ListedEntity* find_from(std::int64_t id, std::size_t& from) const {
    while (from < positions_.size() && pages_[positions_[from]].id < id) ++from;
    const ListedEntity* found = nullptr;
    for (std::size_t at = from; at < positions_.size() && pages_[positions_[at]].id == id; ++at) {
      found = &pages_[positions_[at]];
    }
    return found;
  }

 private:
  const wire::Pages& pages_;
  std::vector<std::uint32_t> positions_;  // an answer is far below 4 GiB, so are its pages
};

// The alias links between pages, each recorded once, in the order first made: one list of them
// sorted by the page they lead from, rather than a hash set and a map of lists, whose node per
// link a graph of 100 000 pages pays for in memory first touched.
class AliasLinks {
 public:
  explicit AliasLinks(const PagesById& by_id) : by_id_(by_id) {}

  // A link from a page that is not listed is never read.
  void add_link(std::int64_t from, std::int64_t to) {
    if (from == to) return;
    links_.push_back({from, to, static_cast<std::uint32_t>(links_.size())});
  }

  // Finds the page each link leads to, drops the links to a page that is not listed and those
  // made again, and orders the rest for `append`; no link is added afterwards.
  void seal() {
    std::sort(links_.begin(), links_.end(), [](const Link& a, const Link& b) {
      return std::tie(a.to, a.made) < std::tie(b.to, b.made);
    });
    std::size_t at = 0;
    for (Link& link : links_) link.page = by_id_.find_from(link.to, at);
    std::erase_if(links_, [](const Link& link) { return link.page == nullptr; });
    std::sort(links_.begin(), links_.end(), [](const Link& a, const Link& b) {
      return std::tie(a.from, a.to, a.made) < std::tie(b.from, b.to, b.made);
    });
    links_.erase(
        std::unique(links_.begin(), links_.end(),
                    [](const Link& a, const Link& b) { return a.from == b.from && a.to == b.to; }),
        links_.end());
    std::sort(links_.begin(), links_.end(), [](const Link& a, const Link& b) {
      return std::tie(a.from, a.made) < std::tie(b.from, b.made);
    });
  }

  // The pages linked with page `id`, appended to `out`. Pages are asked in answer order, which
  // is Logseq's id order: the search goes on from where the last one ended, and only a page out
  // of that order searches the whole list.
  void append(std::int64_t id, std::vector<const ListedEntity*>& out) {
    auto link = links_.begin() + static_cast<std::ptrdiff_t>(next_);
    if (id <= last_asked_) {
      link = std::lower_bound(links_.begin(), links_.end(), id,
                              [](const Link& l, std::int64_t from) { return l.from < from; });
    }
    while (link != links_.end() && link->from < id) ++link;
    for (; link != links_.end() && link->from == id; ++link) out.push_back(link->page);
    last_asked_ = id;
    next_ = static_cast<std::size_t>(link - links_.begin());
  }

 private:
  struct Link {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint32_t made = 0;              // links are far fewer than 4 G
    const ListedEntity* page = nullptr;  // of `to`, once sealed
  };
  const PagesById& by_id_;
  std::vector<Link> links_;
  std::int64_t last_asked_ = std::numeric_limits<std::int64_t>::min();
  std::size_t next_ = 0;  // the first link from an id above the last one asked
};

template <class T, class Name>
std::vector<std::size_t> name_order(std::span<const T> items, Name name_of) {
  return order::sorted_by_name(items.size(), [&](std::size_t i) { return name_of(items[i]); });
}

template <class T>
void arrange(std::span<T> items, std::span<const std::size_t> order) {
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
  std::move(sorted.begin(), sorted.end(), items.begin());
}

bool contains_lowered(const ListedEntity& page, std::string_view text) {
  return text::to_lower(page.name()).find(text) != std::string::npos;
}

meta::Warning unavailable_warning() {
  return meta::unavailable("pages_unavailable",
                           "LogSeq returned no page list (possibly no graph open or a re-index in "
                           "progress), so the empty list may not mean the graph is empty. ");
}

}  // namespace

json::object Answer::to_json() const {
  json::object out{{"name", name}};
  out.emplace("page", page ? json::value(*page) : json::value(nullptr));
  const auto texts = [](const std::vector<std::string>& list) {
    json::array out;
    for (const std::string& text : list) out.emplace_back(text);
    return out;
  };
  if (!candidates.empty()) out.emplace("candidates", texts(candidates));
  if (candidate_count) out.emplace("candidateCount", *candidate_count);
  if (!suggestions.empty()) out.emplace("suggestions", texts(suggestions));
  return out;
}

Listing::Listing() = default;
Listing::~Listing() = default;
Listing::Listing(Listing&&) noexcept = default;
Listing& Listing::operator=(Listing&&) noexcept = default;

json::object Listing::entry_json(std::size_t i) const {
  json::object out{{"name", display(i)}};
  if (alias_count(i) > 0) {
    json::array list;
    list.reserve(alias_count(i));
    for (std::size_t k = 0; k < alias_count(i); ++k) list.emplace_back(alias(i, k));
    out.emplace("aliases", std::move(list));
  }
  return out;
}

void Listing::reserve(std::size_t entries, std::size_t aliases) {
  entries_.reserve(entries);
  aliases_.reserve(aliases);
}

void Listing::keep_texts(arena::Pieces store) {
  store_ = std::move(store);
  kept_ = true;
}

std::string_view Listing::copy(std::span<const std::string_view> texts) {
  std::size_t size = 0;
  for (const std::string_view text : texts) size += text.size();
  char* const at = static_cast<char*>(store_.cut(size, 1));
  char* end = at;
  for (const std::string_view text : texts) end = std::copy(text.begin(), text.end(), end);
  return {at, size};
}

void Listing::add(std::string_view display, std::string_view name,
                  std::span<const std::string_view> aliases) {
  const bool side_by_side = kept_ && name.data() + name.size() == display.data();
  const std::string_view both[] = {name, display};
  const std::string_view names =
      side_by_side ? std::string_view(name.data(), name.size() + display.size()) : copy(both);
  entries_.push_back(Entry{names, static_cast<std::uint32_t>(name.size()),
                           static_cast<std::uint32_t>(aliases_.size())});
  for (const std::string_view alias : aliases) {
    aliases_.push_back(kept_ ? alias : copy(std::span(&alias, 1)));
  }
}

void Listing::fit() {
  // Room reserved for every page stays unless a filter left most of it untaken: moving the
  // whole listing again would cost more than the room.
  const auto fit_one = [](auto& list) {
    if (list.size() < list.capacity() / 2) list.shrink_to_fit();
  };
  fit_one(entries_);
  fit_one(aliases_);
}

std::uint64_t Listing::weight() const {
  // The entries' text is counted, not written: {"name":N} and ,"aliases":[A,...] around the
  // quoted names.
  using json::quoted_size;
  std::uint64_t entry_bytes = 0;
  for (std::size_t i = 0; i < size(); ++i) {
    entry_bytes += 9 + quoted_size(display(i));
    if (alias_count(i) == 0) continue;
    std::uint64_t alias_bytes = 0;
    for (std::size_t k = 0; k < alias_count(i); ++k) alias_bytes += quoted_size(alias(i, k));
    entry_bytes += 11 + json::array_written_size(alias_count(i), alias_bytes);
  }
  std::uint64_t length = json::array_written_size(size(), entry_bytes);
  if (answers) {
    std::uint64_t answer_bytes = 0;
    for (const Answer& answer : *answers) answer_bytes += json::written_size(answer.to_json());
    length += json::array_written_size(answers->size(), answer_bytes);
  }
  return snapshots::weight_of(length);
}

bool Listing::same_pages(const Listing& other) const {
  return paging::same_parts(*this, other, &Listing::size, &Listing::answers, &Listing::unavailable,
                            &Listing::entries_, &Listing::aliases_);
}

// The pages by id and the alias links between them, found before any page is nested.
struct ListingBuilder::Nesting {
  explicit Nesting(const wire::Pages& pages) : by_id(pages), links(by_id) {
    for (const ListedEntity& page : pages) {
      for (const std::int64_t alias : page.alias_ids()) {
        links.add_link(page.id, alias);
        links.add_link(alias, page.id);
      }
    }
    links.seal();
  }
  PagesById by_id;
  AliasLinks links;
};

ListingBuilder::ListingBuilder(std::optional<wire::Pages> pages,
                               const std::optional<std::string>& text,
                               std::optional<std::vector<std::string>> names,
                               std::optional<property::PropertyFilter> property)
    : pages_(std::move(pages)), names_(std::move(names)), property_(std::move(property)) {
  if (!pages_) {
    listing_.unavailable = unavailable_warning();
    stage_ = Stage::Done;
  }
  if (text && !text->empty()) text_ = text::to_lower(*text);
}

ListingBuilder::~ListingBuilder() = default;

bool ListingBuilder::step() {
  switch (stage_) {
    case Stage::Link:
      nesting_ = std::make_unique<Nesting>(*pages_);
      records_.reserve(pages_->size());
      stage_ = Stage::Nest;
      return true;
    case Stage::Nest: {
      const std::size_t end = std::min(pages_->size(), next_ + kSlice);
      for (; next_ < end; ++next_) nest((*pages_)[next_]);
      if (next_ == pages_->size()) {
        nesting_.reset();
        next_ = 0;
        stage_ = Stage::Sort;
      }
      return true;
    }
    case Stage::Sort:
      // The records stay where they are: the later steps read them through the order.
      order_ = name_order(std::span<const Record>(records_),
                          [](const Record& record) { return record.page->name(); });
      stage_ = Stage::Names;
      return true;
    case Stage::Names:
      if (names_) answer_names();
      prepare_entries();
      stage_ = Stage::Entries;
      return true;
    case Stage::Entries:
      add_entries();
      if (next_ < records_.size()) return true;
      listing_.fit();
      records_ = {};
      order_ = {};
      nested_ = {};
      named_ = {};
      pages_.reset();
      stage_ = Stage::Done;
      return false;
    case Stage::Done:
      return false;
  }
  return false;
}

// The record of a non-journal page, when it has one: a page with a file takes the file-less
// pages it is linked with as its nested aliases; a file-less page linked with a page that has a
// file is listed only under it.
void ListingBuilder::nest(const ListedEntity& page) {
  const std::size_t at = nested_.size();
  nesting_->links.append(page.id, nested_);
  const auto has_file = [](const ListedEntity* p) { return p->has_file; };
  const auto linked = nested_.begin() + static_cast<std::ptrdiff_t>(at);
  if (page.has_file) {
    // Pages with a file of their own are listed on their own, never nested.
    nested_.erase(std::remove_if(linked, nested_.end(), has_file), nested_.end());
    const std::span<const ListedEntity*> aliases = std::span(nested_).subspan(at);
    if (aliases.size() > 1) {
      arrange(aliases, name_order(std::span<const ListedEntity* const>(aliases),
                                  [](const ListedEntity* p) { return p->name(); }));
    }
    records_.push_back(
        Record{&page, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(aliases.size())});
    return;
  }
  if (std::none_of(linked, nested_.end(), has_file)) records_.push_back(Record{&page, 0, 0});
  nested_.resize(at);
}

void ListingBuilder::answer_names() {
  std::unordered_map<std::string, std::vector<std::size_t>> positions_of;
  const auto add = [&](const ListedEntity& page, std::size_t position) {
    std::vector<std::size_t>& positions = positions_of[text::to_lower(page.name())];
    if (positions.empty() || positions.back() != position) positions.push_back(position);
  };
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Record& record = records_[order_[i]];
    add(*record.page, i);
    for (const ListedEntity* alias : aliases(record)) add(*alias, i);
  }

  std::vector<Answer> answers;
  std::optional<std::vector<std::string>> displays;  // made once, when a name misses
  for (const std::string& name : *names_) {
    Answer answer{name, std::nullopt, {}, std::nullopt, {}};
    const auto found = positions_of.find(text::to_lower(text::trim(name)));
    if (found != positions_of.end()) {
      const std::vector<std::size_t>& positions = found->second;
      named_.insert(positions.begin(), positions.end());
      if (positions.size() == 1) {
        answer.page = std::string(records_[order_[positions.front()]].page->display());
      } else {
        for (std::size_t k = 0; k < positions.size() && k < kMostCandidates; ++k) {
          answer.candidates.emplace_back(records_[order_[positions[k]]].page->display());
        }
        if (positions.size() > kMostCandidates) answer.candidate_count = positions.size();
      }
    } else {
      if (!displays) {
        displays.emplace();
        displays->reserve(pages_->size());
        for (const ListedEntity& page : *pages_) displays->emplace_back(page.display());
      }
      for (const std::size_t i : fuzzy::go(name, *displays, kMostSuggestions)) {
        answer.suggestions.push_back((*displays)[i]);
      }
    }
    answers.push_back(std::move(answer));
  }
  listing_.answers = std::move(answers);
}

bool ListingBuilder::passes(const Record& record, std::size_t position) const {
  if (text_) {
    const auto has_text = [&](const ListedEntity* page) { return contains_lowered(*page, *text_); };
    const std::span<const ListedEntity* const> nested = aliases(record);
    if (!has_text(record.page) && std::none_of(nested.begin(), nested.end(), has_text)) {
      return false;
    }
  }
  if (names_ && !named_.contains(position)) return false;
  if (property_) {
    const wire::PageProperties* properties = record.page->properties();
    if (properties == nullptr) return false;
    if (!property::has_property(*properties, property_->key, property_->value)) {
      return false;
    }
  }
  return true;
}

// Room for every record, as a listing without a filter takes it: what a filter leaves untaken
// is given back at the end. Such a listing holds nearly every page's texts, and keeps the pages'
// store rather than copying them out of it.
void ListingBuilder::prepare_entries() {
  listing_.reserve(records_.size(), nested_.size());
  if (!text_ && !names_ && !property_) listing_.keep_texts(std::move(*pages_).take_store());
}

void ListingBuilder::add_entries() {
  const std::size_t end = std::min(records_.size(), next_ + kSlice);
  std::vector<std::string_view> displays;
  for (; next_ < end; ++next_) {
    const Record& record = records_[order_[next_]];
    if (!passes(record, next_)) continue;
    displays.clear();
    for (const ListedEntity* alias : aliases(record)) displays.push_back(alias->display());
    listing_.add(record.page->display(), record.page->name(), displays);
  }
}

Listing build_listing(std::optional<wire::Pages> pages, const std::optional<std::string>& text,
                      const std::optional<std::vector<std::string>>& names,
                      const std::optional<property::PropertyFilter>& property) {
  ListingBuilder builder(std::move(pages), text, names, property);
  while (builder.step()) {
  }
  return builder.take();
}

}  // namespace quillmap::tools::find_pages
