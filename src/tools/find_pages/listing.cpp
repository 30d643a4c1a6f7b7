#include "tools/find_pages/listing.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "fuzzy.hpp"
#include "order.hpp"
#include "snapshots.hpp"
#include "text.hpp"

namespace quillmap::tools::find_pages {
namespace {

// Candidates listed for a name that several pages answer to; the count says how many there are.
constexpr std::size_t kMostCandidates = 10;
constexpr std::size_t kMostSuggestions = 3;
// Records listed, or pages let go, per slice of a listing's building: a few milliseconds of work.
constexpr std::size_t kSlice = 16384;

struct PairHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& link) const {
    const auto a = static_cast<std::uint64_t>(link.first);
    const auto b = static_cast<std::uint64_t>(link.second);
    return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x7F4A7C159E3779B9ULL));
  }
};

// The listed pages by id, the last of the pages that share an id standing for it: one sorted
// array rather than a hash map, whose node per page a graph of 100 000 pages pays for in time.
class PagesById {
 public:
  explicit PagesById(const wire::Pages& pages) {
    by_id_.reserve(pages.size());
    for (const ListedEntity& page : pages) {
      if (!page.journal) by_id_.emplace_back(page.id, &page);
    }
    const auto by_id = [](const IdPage& a, const IdPage& b) { return a.first < b.first; };
    // Logseq lists its pages in id order, which needs no sort.
    if (!std::is_sorted(by_id_.begin(), by_id_.end(), by_id)) {
      std::stable_sort(by_id_.begin(), by_id_.end(), by_id);
    }
  }

  const ListedEntity* find(std::int64_t id) const {
    const auto after = std::upper_bound(
        by_id_.begin(), by_id_.end(), id,
        [](std::int64_t wanted, const IdPage& entry) { return wanted < entry.first; });
    if (after == by_id_.begin() || std::prev(after)->first != id) return nullptr;
    return std::prev(after)->second;
  }

 private:
  using IdPage = std::pair<std::int64_t, const ListedEntity*>;
  std::vector<IdPage> by_id_;
};

// The alias links between pages, each recorded once: a set of pairs rather than a search of
// each page's list, since one alias page shared by many pages would make that quadratic.
class AliasLinks {
 public:
  explicit AliasLinks(const PagesById& by_id) : by_id_(by_id) {}

  // A link to a page that is not listed leads nowhere; one from such a page is never read.
  void add_link(std::int64_t from, std::int64_t to) {
    if (from == to || by_id_.find(to) == nullptr) return;
    if (!seen_.insert({from, to}).second) return;
    linked_[from].push_back(to);
  }

  std::vector<const ListedEntity*> of(std::int64_t id) const {
    std::vector<const ListedEntity*> out;
    const auto found = linked_.find(id);
    if (found == linked_.end()) return out;
    out.reserve(found->second.size());
    for (const std::int64_t to : found->second) out.push_back(by_id_.find(to));
    return out;
  }

 private:
  const PagesById& by_id_;
  std::unordered_set<std::pair<std::int64_t, std::int64_t>, PairHash> seen_;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> linked_;
};

template <class T, class Name>
std::vector<std::size_t> name_order(const std::vector<T>& items, Name name_of) {
  std::vector<std::string_view> names;
  names.reserve(items.size());
  for (const T& item : items) names.push_back(name_of(item));
  return order::sorted_by_name(names);
}

template <class T>
void arrange(std::vector<T>& items, std::span<const std::size_t> order) {
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

template <class T, class Name>
void sort_by(std::vector<T>& items, Name name_of) {
  arrange(items, name_order(items, name_of));
}

std::string_view page_name(const Record& record) {
  return record.page->name;
}

// The record of a non-journal page, when it has one: a page with a file takes the file-less
// pages it is linked with as its nested aliases; a file-less page linked with a page that has a
// file is listed only under it.
void nest_page(const ListedEntity& page, const AliasLinks& links, std::vector<Record>& records) {
  std::vector<const ListedEntity*> linked = links.of(page.id);
  const auto has_file = [](const ListedEntity* p) { return p->has_file; };
  if (page.has_file) {
    // Pages with a file of their own are listed on their own, never nested.
    std::erase_if(linked, has_file);
    sort_by(linked, [](const ListedEntity* p) { return std::string_view(p->name); });
    records.push_back(Record{&page, std::move(linked)});
  } else if (std::none_of(linked.begin(), linked.end(), has_file)) {
    records.push_back(Record{&page, {}});
  }
}

bool contains_lowered(const ListedEntity& page, std::string_view text) {
  return text::to_lower(page.name).find(text) != std::string::npos;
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

json::object Entry::to_json() const {
  json::object out{{"name", name}};
  if (!aliases.empty()) {
    json::array list;
    for (const std::string& alias : aliases) list.emplace_back(alias);
    out.emplace("aliases", std::move(list));
  }
  return out;
}

std::uint64_t Listing::weight() const {
  // The entries' text is counted, not written: {"name":N} and ,"aliases":[A,...] around the
  // quoted names.
  using json::quoted_size;
  std::uint64_t entry_bytes = 0;
  for (const Entry& entry : entries) {
    entry_bytes += 9 + quoted_size(entry.name);
    if (entry.aliases.empty()) continue;
    std::uint64_t alias_bytes = 0;
    for (const std::string& alias : entry.aliases) alias_bytes += quoted_size(alias);
    entry_bytes += 11 + json::array_written_size(entry.aliases.size(), alias_bytes);
  }
  std::uint64_t length = json::array_written_size(entries.size(), entry_bytes);
  if (answers) {
    std::uint64_t answer_bytes = 0;
    for (const Answer& answer : *answers) answer_bytes += json::written_size(answer.to_json());
    length += json::array_written_size(answers->size(), answer_bytes);
  }
  return snapshots::weight_of(length);
}

// The pages by id and the alias links between them, found before any page is nested.
struct ListingBuilder::Nesting {
  explicit Nesting(const wire::Pages& pages) : by_id(pages), links(by_id) {
    for (const ListedEntity& page : pages) {
      if (page.journal) continue;
      for (const std::int64_t alias : page.alias_ids) {
        links.add_link(page.id, alias);
        links.add_link(alias, page.id);
      }
    }
  }
  PagesById by_id;
  AliasLinks links;
};

Named answer_names(std::span<const std::string> names, std::span<const Record> records,
                   const wire::Pages& pages) {
  std::unordered_map<std::string, std::vector<std::size_t>> positions_of;
  const auto add = [&](const ListedEntity& page, std::size_t position) {
    std::vector<std::size_t>& positions = positions_of[text::to_lower(page.name)];
    if (positions.empty() || positions.back() != position) positions.push_back(position);
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    add(*records[i].page, i);
    for (const ListedEntity* alias : records[i].aliases) add(*alias, i);
  }

  Named named;
  std::optional<std::vector<std::string>> displays;  // made once, when a name misses
  for (const std::string& name : names) {
    Answer answer{name, std::nullopt, {}, std::nullopt, {}};
    const auto found = positions_of.find(text::to_lower(text::trim(name)));
    if (found != positions_of.end()) {
      const std::vector<std::size_t>& positions = found->second;
      named.positions.insert(positions.begin(), positions.end());
      if (positions.size() == 1) {
        answer.page = records[positions.front()].page->display;
      } else {
        for (std::size_t k = 0; k < positions.size() && k < kMostCandidates; ++k) {
          answer.candidates.push_back(records[positions[k]].page->display);
        }
        if (positions.size() > kMostCandidates) answer.candidate_count = positions.size();
      }
    } else {
      if (!displays) {
        displays.emplace();
        displays->reserve(pages.size());
        for (const ListedEntity& page : pages) {
          if (!page.journal) displays->push_back(page.display);
        }
      }
      for (const std::size_t i : fuzzy::go(name, *displays, kMostSuggestions)) {
        answer.suggestions.push_back((*displays)[i]);
      }
    }
    named.answers.push_back(std::move(answer));
  }
  return named;
}

bool page_filter(const Record& record, std::size_t position, const Filter& filter) {
  if (filter.text && !filter.text->empty()) {
    const auto has_text = [&](const ListedEntity* page) {
      return contains_lowered(*page, *filter.text);
    };
    if (!has_text(record.page) &&
        std::none_of(record.aliases.begin(), record.aliases.end(), has_text)) {
      return false;
    }
  }
  if (filter.named && !filter.named->contains(position)) return false;
  if (filter.property) {
    if (!record.page->properties) return false;
    if (!property::has_property(*record.page->properties, filter.property->key,
                                filter.property->value)) {
      return false;
    }
  }
  return true;
}

ListingBuilder::ListingBuilder(std::optional<wire::Pages> pages,
                               const std::optional<std::string>& text,
                               std::optional<std::vector<std::string>> names,
                               std::optional<property::PropertyFilter> property)
    : pages_(std::move(pages)), names_(std::move(names)), property_(std::move(property)) {
  if (!pages_) {
    listing_.unavailable = unavailable_warning();
    stage_ = Stage::Done;
  }
  if (text && !text->empty()) filter_.text = text::to_lower(*text);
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
      for (; next_ < end; ++next_) {
        const ListedEntity& page = (*pages_)[next_];
        if (!page.journal) nest_page(page, nesting_->links, records_);
      }
      if (next_ == pages_->size()) {
        nesting_.reset();
        next_ = 0;
        stage_ = Stage::Sort;
      }
      return true;
    }
    case Stage::Sort:
      order_ = name_order(records_, page_name);
      stage_ = Stage::Arrange;
      return true;
    case Stage::Arrange:
      arrange(records_, order_);
      order_ = {};
      stage_ = Stage::Names;
      return true;
    case Stage::Names:
      if (names_) {
        named_ = answer_names(*names_, records_, *pages_);
        filter_.named = &named_->positions;
      }
      if (property_) filter_.property = &*property_;
      listing_.entries.reserve(records_.size());
      listing_.names.reserve(records_.size());
      stage_ = Stage::Entries;
      return true;
    case Stage::Entries:
      add_entries();
      if (next_ == records_.size()) {
        if (named_) listing_.answers = std::move(named_->answers);
        records_ = {};
        stage_ = Stage::Release;
      }
      return true;
    case Stage::Release:
      // The pages go a slice at a time too: each holds memory of its own to give back.
      for (std::size_t i = 0; i < kSlice && !pages_->empty(); ++i) pages_->pop_back();
      if (!pages_->empty()) return true;
      listing_.entries.shrink_to_fit();
      listing_.names.shrink_to_fit();
      stage_ = Stage::Done;
      return false;
    case Stage::Done:
      return false;
  }
  return false;
}

void ListingBuilder::add_entries() {
  const std::size_t end = std::min(records_.size(), next_ + kSlice);
  for (; next_ < end; ++next_) {
    const Record& record = records_[next_];
    if (!page_filter(record, next_, filter_)) continue;
    // Copied, not moved out of the pages: the copies lie side by side in the order a result page
    // reads them, which every later page of a kept listing gains from.
    Entry entry{record.page->display, {}};
    entry.aliases.reserve(record.aliases.size());
    for (const ListedEntity* alias : record.aliases) entry.aliases.push_back(alias->display);
    listing_.entries.push_back(std::move(entry));
    listing_.names.push_back(record.page->name);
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
