#include "id_places.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillmap {
namespace {

// Ids close together, far apart and negative, many more than the table's first room, each found
// at its place through the probes past the ones before it; ids not given found nowhere.
TEST(IdPlaces, FindEveryIdGiven) {
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < 700; ++i) ids.push_back(60000 + i);
  for (std::int64_t i = 1; i < 200; ++i) ids.push_back(-i * 1'000'003);
  for (std::int64_t i = 0; i < 100; ++i) ids.push_back(i << 40);
  const auto id_at = [&](std::size_t place) { return ids[place]; };
  id_places::IdPlaces places;
  EXPECT_EQ(places.place_of(1, id_at), 0u);
  places.reset(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::size_t& slot = places.slot(ids[i], id_at);
    EXPECT_EQ(slot, 0u) << ids[i];
    slot = i + 1;
  }
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(places.place_of(ids[i], id_at), i + 1);
  for (const std::int64_t absent : {std::int64_t{59999}, std::int64_t{60700}, std::int64_t{-1}}) {
    EXPECT_EQ(places.place_of(absent, id_at), 0u) << absent;
  }
}

}  // namespace
}  // namespace quillmap
