/*
 * Builds the query text by joining clauses for each non-empty list in one or-join, so a single
 * answer holds the rows of them all. Uuids are written into the clauses while names travel as an
 * input; some string pieces leave brackets open that later pieces close.
 */
#include "resolve_refs/queries.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quillmap::resolve_refs::queries {
namespace {

constexpr std::string_view kFind =
    "[:find (pull ?e [:db/id :block/uuid :block/content :block/name :block/original-name "
    "{:block/left [:db/id]} {:block/parent [:db/id]} "
    "{:block/page [:db/id :block/name :block/original-name]}])";

// Blocks one, two or three levels below ?r: the depth a block embed shows.
constexpr std::string_view kBelow =
    " [?r :block/uuid ?ru] (or-join [?r ?e] [?e :block/parent ?r] "
    "(and [?m1 :block/parent ?r] [?e :block/parent ?m1]) "
    "(and [?m1 :block/parent ?r] [?m2 :block/parent ?m1] [?e :block/parent ?m2])))";

}  // namespace

edn::Query ref_targets(std::span<const edn::BlockUuid> uuids, std::span<const edn::BlockUuid> below,
                       std::span<const std::string> names) {
  if (uuids.empty() && below.empty() && names.empty()) {
    // An or-join without clauses is no query; the resolution never asks for nothing.
    std::fputs("ref_targets needs at least one uuid or page name\n", stderr);
    std::abort();
  }
  std::vector<std::string> clauses;
  if (!uuids.empty()) {
    clauses.push_back("(and " + edn::ground_uuids(uuids, "?u") + " [?e :block/uuid ?u])");
  }
  if (!below.empty()) {
    // kBelow supplies the closing bracket of the "and" opened here.
    clauses.push_back("(and " + edn::ground_uuids(below, "?ru") + std::string(kBelow));
  }
  if (!names.empty()) {
    clauses.emplace_back("[?e :block/name ?n]");
    clauses.emplace_back("(and [?pg :block/name ?n] [?e :block/parent ?pg])");
  }

  edn::Query query;
  query.text = kFind;
  if (!names.empty()) query.text += " :in $ [?n ...]";
  query.text += " :where (or-join ";
  // Only variables listed here are shared with the outside of the or-join. ?n must be listed for
  // the name clauses to meet the :in binding, and left out when no :in declares it.
  query.text += names.empty() ? "[?e]" : "[?e ?n]";
  for (const std::string& clause : clauses) {
    query.text += ' ';
    query.text += clause;
  }
  query.text += ")]";
  if (!names.empty()) {
    // Pushed under the same condition as the :in clause, so a declared ?n has its values.
    query.inputs.push_back(edn::DatalogInput{
        edn::DatalogInput::Texts{std::vector<std::string>(names.begin(), names.end())}});
  }
  return query;
}

}  // namespace quillmap::resolve_refs::queries
