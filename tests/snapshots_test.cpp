/*
 * Exercises a store that keeps shared listings for a limited time, each under a key made of a
 * server start and a number. A listing goes in by reserving a key and then storing it with its
 * call arguments, weight and instant. It comes out through fetch, which needs the same key,
 * arguments and type, or through last_like, which needs no key. The tests also read the entries,
 * total weight and use count through lock(), to see what was dropped as well as what was found.
 */
#include "snapshots.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/table.hpp"

namespace quillmap::snapshots {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kStarted = 1700000000000;
constexpr std::uint64_t kMiB = 1024 * 1024;
const Instant kT0{};  // the tests' own monotonic instants: no sleeping

struct Tree {
  int id;
};

const json::object kArgs{{"page", "Tea"}, {"limit", 1}};

// Stores a new tree under the next reserved number. In a fresh store the nth call therefore gets
// number n, which lets tests write keys such as {kStarted, 2} by hand; an extra reserve() in
// between would shift them. The returned pointer shares the stored tree, so a test can compare
// identity.
std::shared_ptr<const Tree> keep(Snapshots& store, int id, std::uint64_t weight, Instant at,
                                 const json::object& args = kArgs) {
  auto tree = std::make_shared<const Tree>(Tree{id});
  store.store(Listing<Tree>{tree, store.reserve(), false}, args, weight, at);
  return tree;
}

// Numbers come in the order of the entries vector, which is neither sorted nor by last use: a
// removal can move the last entry into the gap.
std::vector<std::uint64_t> kept_numbers(Snapshots& store) {
  std::vector<std::uint64_t> numbers;
  for (const Entry& entry : store.lock()->entries) numbers.push_back(entry.n);
  return numbers;
}

TEST(Reserve, NumbersFromOneWhetherStoredOrNot) {
  Snapshots store(kStarted);
  EXPECT_EQ(store.reserve(), (SnapshotKey{kStarted, 1}));
  EXPECT_EQ(store.reserve(), (SnapshotKey{kStarted, 2}));
  EXPECT_TRUE(store.lock()->entries.empty());
}

TEST(Fetch, FindsOnlyTheSameKeyArgumentsAndType) {
  Snapshots store(kStarted);
  const auto tree = keep(store, 7, 100, kT0);
  const SnapshotKey key{kStarted, 1};
  struct Case {
    const char* name;
    SnapshotKey key;
    std::string args;
    bool found;
  };
  const Case cases[] = {
      {"same arguments", key, R"({"page":"Tea","limit":1})", true},
      {"members in another order", key, R"({"limit":1,"page":"Tea"})", true},
      {"one member more", key, R"({"page":"Tea","limit":1,"format":"json"})", false},
      {"one member less", key, R"({"page":"Tea"})", false},
      {"1.0 is not 1", key, R"({"page":"Tea","limit":1.0})", false},
      {"another number", key, R"({"page":"Tea","limit":2})", false},
      {"an earlier start of the server", {kStarted - 1, 1}, R"({"page":"Tea","limit":1})", false},
      {"a number never stored", {kStarted, 9}, R"({"page":"Tea","limit":1})", false},
  };
  // All cases share one store, so a miss that removed the entry would break the cases after it.
  testing::for_each_case(cases, [&](const Case& c) {
    const auto args = json::parse(c.args, 8).value().as_object();
    const auto fetched = store.fetch<Tree>(c.key, args, kT0 + 1s);
    EXPECT_EQ(fetched != nullptr, c.found);
    if (fetched) {
      EXPECT_EQ(fetched, tree) << "the same listing, not a copy";
    }
    EXPECT_EQ(kept_numbers(store), std::vector<std::uint64_t>{1}) << "a miss leaves the entry";
  });
  EXPECT_EQ(store.fetch<std::string>(key, kArgs, kT0), nullptr) << "another type";
  EXPECT_EQ(kept_numbers(store), std::vector<std::uint64_t>{1});
}

// The limit is exclusive: an entry aged exactly 60 s is gone. The fetch that finds it expired also
// removes it and takes its weight off the total, hence a fresh store for each case.
TEST(Fetch, ExpiresAtTheLifetime) {
  struct Case {
    const char* name;
    Instant at;
    bool found;
  };
  const Case cases[] = {
      {"59.9 seconds", kT0 + 59900ms, true},
      {"60 seconds", kT0 + 60s, false},
      {"an instant before the store counts as age zero", kT0 - 1h, true},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Snapshots store(kStarted);
    keep(store, 1, 100, kT0);
    EXPECT_EQ(store.fetch<Tree>({kStarted, 1}, kArgs, c.at) != nullptr, c.found);
    EXPECT_EQ(store.lock()->entries.size(), c.found ? 1u : 0u);
    EXPECT_EQ(store.lock()->total, c.found ? 100u : 0u);
  });
}

TEST(Fetch, LeavesOtherExpiredEntriesToTheStore) {
  Snapshots store(kStarted);
  keep(store, 1, 100, kT0);
  keep(store, 2, 100, kT0 + 30s);
  // At 70 s entry 1 is 70 s old and expired, while entry 2 is only 40 s old. Fetching 2 leaves 1
  // in place.
  EXPECT_NE(store.fetch<Tree>({kStarted, 2}, kArgs, kT0 + 70s), nullptr);
  EXPECT_EQ(kept_numbers(store), (std::vector<std::uint64_t>{1, 2}));
  keep(store, 3, 100, kT0 + 70s);
  // Storing 3 clears entry 1 before appending. Appending first and then filling the gap with the
  // last entry would give 3, 2.
  EXPECT_EQ(kept_numbers(store), (std::vector<std::uint64_t>{2, 3}));
}

TEST(LastLike, FindsTheListingUsedLastOfTheSameArgumentsAndTypeWithoutUsingIt) {
  Snapshots store(kStarted);
  EXPECT_EQ(store.last_like<Tree>(kArgs, kT0), nullptr);
  keep(store, 1, 100, kT0);
  const auto second = keep(store, 2, 100, kT0 + 1s);
  keep(store, 3, 100, kT0 + 2s, json::object{{"page", "Other"}});
  // Entry 3 was stored later, but under other arguments, so the answer is entry 2.
  EXPECT_EQ(store.last_like<Tree>(kArgs, kT0 + 3s), second);
  EXPECT_EQ(store.last_like<int>(kArgs, kT0 + 3s), nullptr);
  // A fetch is a use; a look is not, and leaves which is dropped first as it was.
  const auto first = store.fetch<Tree>({kStarted, 1}, kArgs, kT0 + 3s);
  EXPECT_EQ(store.last_like<Tree>(kArgs, kT0 + 3s), first);
  EXPECT_EQ(store.last_like<Tree>(kArgs, kT0 + 3s), first);
  // An expired listing is not found, nor removed by the look.
  EXPECT_EQ(store.last_like<Tree>(kArgs, kT0 + 62s), nullptr);
  // At 62 s entry 1 is 62 s old, although its last fetch was only 59 s ago: a use changes the
  // order of dropping but does not extend the lifetime.
  EXPECT_EQ(kept_numbers(store), (std::vector<std::uint64_t>{1, 2, 3}));
}

// Every instant here is kT0, so the order of use cannot come from the times. Entry 2 sits at index
// 1 when it is dropped; 16 takes that place and 17 is appended, leaving 16 entries of weight 10.
TEST(Store, SeventeenthListingDropsTheLeastRecentlyUsed) {
  Snapshots store(kStarted);
  for (int i = 1; i <= 16; ++i) keep(store, i, 10, kT0);
  ASSERT_NE(store.fetch<Tree>({kStarted, 1}, kArgs, kT0), nullptr);  // 1 is used again; 2 is oldest
  keep(store, 17, 10, kT0);
  const auto numbers = kept_numbers(store);
  EXPECT_EQ(numbers.size(), 16u);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 2u), 0);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 1u), 1);
  EXPECT_EQ(numbers[1], 16u) << "the last entry moved into the freed place";
  EXPECT_EQ(store.lock()->total, 160u);
}

// At most seven entries are held here, well below the limit of 16, so only the weight forces one
// out.
TEST(Store, MakesRoomByWeight) {
  Snapshots store(kStarted);
  for (int i = 1; i <= 6; ++i) keep(store, i, 5 * kMiB, kT0);  // 30 MiB
  keep(store, 7, 5 * kMiB, kT0);
  EXPECT_EQ(kept_numbers(store).size(), 6u) << "one 5 MiB entry had to go: 35 > 32";
  EXPECT_EQ(store.lock()->total, 30 * kMiB);
  keep(store, 8, 1 * kMiB, kT0);
  EXPECT_EQ(store.lock()->total, 31 * kMiB) << "31 fits, nothing dropped";
  EXPECT_EQ(kept_numbers(store).size(), 7u);
}

TEST(Store, KeepsNothingItMustNot) {
  struct Case {
    const char* name;
    std::uint64_t weight;
    SnapshotKey key;
    bool from_store;
    bool kept;
  };
  const Case cases[] = {
      {"exactly 8 MiB", 8 * kMiB, {kStarted, 1}, false, true},
      {"one byte more", 8 * kMiB + 1, {kStarted, 1}, false, false},
      {"the largest weight", UINT64_MAX, {kStarted, 1}, false, false},
      {"a key of another start", 10, {kStarted + 1, 1}, false, false},
      {"a listing that came out of the store", 10, {kStarted, 1}, true, false},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Snapshots store(kStarted);
    store.store(Listing<Tree>{std::make_shared<const Tree>(Tree{1}), c.key, c.from_store}, kArgs,
                c.weight, kT0);
    EXPECT_EQ(store.lock()->entries.size(), c.kept ? 1u : 0u);
    // A refused listing does not advance the use count either.
    EXPECT_EQ(store.lock()->uses, c.kept ? 1u : 0u);
    EXPECT_EQ(store.fetch<Tree>(c.key, kArgs, kT0) != nullptr, c.kept);
  });
  // With room for zero entries, even a weight of 1 is not kept.
  Snapshots no_room(kStarted, Settings{0, 32 * kMiB, 8 * kMiB, 60s});
  keep(no_room, 1, 1, kT0);
  EXPECT_TRUE(no_room.lock()->entries.empty());
}

TEST(Store, AListingOutlivesItsEntry) {
  Snapshots store(kStarted);
  const auto held = store.fetch<Tree>({kStarted, 1}, kArgs, kT0);
  EXPECT_EQ(held, nullptr);
  keep(store, 42, 10, kT0);
  const auto tree = store.fetch<Tree>({kStarted, 1}, kArgs, kT0);
  // keep's own pointer was discarded, so once the entry is removed `tree` alone keeps the listing
  // alive.
  store.lock()->remove(0);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->id, 42);
  EXPECT_EQ(store.lock()->total, 0u);
}

// Whichever limit is smaller decides. For 1300 and 5000 the length is 100, as 101 weighs 1313; for
// 5000 and 1299 it is 99, weighing 1287; for 12 and 12 it is 0, as one character weighs 13.
TEST(Store, MostTakenLengthIsTheLongestWhoseWeightItTakes) {
  constexpr std::uint64_t kMost = UINT64_MAX;
  for (const auto& [entry_bytes, bytes, entries] :
       std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>{
           {8u << 20, 32u << 20, 16},  // the defaults
           {1300, 5000, 1},
           {5000, 1299, 1},
           {12, 12, 1},
           {kMost - 1, kMost, 1},
           {kMost, kMost, 1},
           {1300, 1300, 0}}) {
    const Snapshots store(1, Settings{entries, bytes, entry_bytes, 60s});
    const std::uint64_t length = store.most_taken_length();
    SCOPED_TRACE(std::to_string(entry_bytes) + " " + std::to_string(bytes));
    // Length 0 is ambiguous: under limits of 12 an empty text is still taken, but with no entries
    // allowed not even weight 0 is.
    if (entries == 0) {
      EXPECT_EQ(length, 0u);
      EXPECT_FALSE(store.takes(weight_of(0)));
      continue;
    }
    EXPECT_TRUE(store.takes(weight_of(length)));
    // At UINT64_MAX, length + 1 would wrap to 0 and test the shortest length instead.
    if (length < kMost) {
      EXPECT_FALSE(store.takes(weight_of(length + 1)));
    }
  }
}

TEST(Weight, ThirteenTimesTheJsonLengthSaturating) {
  EXPECT_EQ(weight_of(0), 0u);
  EXPECT_EQ(weight_of(100), 1300u);
  // UINT64_MAX / 13 * 13 is UINT64_MAX - 2, the largest exact weight. One character more would
  // wrap around to 10 and make a huge listing look light, so the weight stays at the maximum.
  EXPECT_EQ(weight_of(UINT64_MAX / 13), UINT64_MAX / 13 * 13);
  EXPECT_EQ(weight_of(UINT64_MAX / 13 + 1), UINT64_MAX);
}

}  // namespace
}  // namespace quillmap::snapshots
