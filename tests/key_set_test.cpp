#include "key_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmap::key_set {
namespace {

// The position of the first name equal to `key`, found the plain way.
std::size_t first_equal(const std::vector<std::string_view>& names, std::string_view key) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  return KeySet::kNone;
}

TEST(KeySet, FindsTheFirstEqualNameAsAPlainSearchDoes) {
  const std::string long31(31, 'x');
  const std::string long32(32, 'x');
  const std::string long40 = std::string(39, 'x') + "y";
  // Names alike in length, first letter or both; the empty name; names long enough to share
  // the last group of lengths; a name given twice; and a full set, whose last bit is the top one.
  std::vector<std::string_view> names{"id",       "name",    "nose",       "file",       "",
                                      "journal?", "journal", "journalDay", "properties", long31,
                                      long32,     long40,    "name"};
  std::vector<std::string> fillers;
  for (std::size_t i = names.size(); i < KeySet::kMaxKeys - 1; ++i) {
    fillers.push_back("f" + std::to_string(i));
  }
  for (const std::string& f : fillers) names.push_back(f);
  names.push_back("last");
  ASSERT_EQ(names.size(), KeySet::kMaxKeys);
  const KeySet set(names);

  std::vector<std::string> probes{"",
                                  "i",
                                  "id",
                                  "ix",
                                  "name",
                                  "nose",
                                  "nope",
                                  "uuid",
                                  "file",
                                  "journal?",
                                  "journal!",
                                  "journal",
                                  "journalDay",
                                  "journalDaY",
                                  "properties",
                                  "propertiesTextValues",
                                  std::string(30, 'x'),
                                  long31,
                                  long32,
                                  long40,
                                  std::string(40, 'x'),
                                  std::string(33, 'x'),
                                  "f20",
                                  "f30",
                                  "last",
                                  "lost"};
  for (const std::string& probe : probes) {
    SCOPED_TRACE(probe);
    EXPECT_EQ(set.find(probe), first_equal(names, probe));
    EXPECT_EQ(set.contains(probe), first_equal(names, probe) != KeySet::kNone);
  }
  EXPECT_EQ(set.find("name"), 1u);  // not the later copy
  EXPECT_EQ(set.find("last"), KeySet::kMaxKeys - 1);
}

TEST(KeySet, KnowsNoKeyWithoutNames) {
  const KeySet none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.contains(""));
  EXPECT_FALSE(none.contains("id"));
}

}  // namespace
}  // namespace quillmap::key_set
