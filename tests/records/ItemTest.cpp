/*
 * Checks the song records, the map that holds them in insertion order, and their conversion to and
 * from JSON. Decoding turns a "songs" array into a SongMap keyed by path, filling in defaults for
 * absent members; encoding writes a map back in the same order. The map hands out shared pointers,
 * so a record changed through one holder is changed for all of them, copies of the map included.
 * Malformed input has to surface as std::runtime_error, while an absent or null list is simply
 * empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/ItemContainer.h"

namespace {

TEST(Item, ConstructorsAndDefaults) {
  Item d;
  EXPECT_EQ(d.path, "");
  EXPECT_FLOAT_EQ(d.bmp, 100);
  EXPECT_EQ(d.type, "OPEN");
  EXPECT_EQ(d.theme, -1);
  // The arguments are path, name, bmp, startTime, diamonds, type and version. The theme is not
  // among them and keeps its default of -1.
  Item f("a.mp3", "A", 90, 1.5f, 20, "LOCK", 4);
  EXPECT_EQ(f.theme, -1);
  EXPECT_EQ(f.version, 4);
  f.UpdateBPM(128, 0.25f);
  EXPECT_FLOAT_EQ(f.bmp, 128);
  EXPECT_FLOAT_EQ(f.startTime, 0.25f);
}

TEST(SongType, ExactNames) {
  EXPECT_EQ(SongTypeFromName("LOCK"), SONGTYPE::LOCK);
  EXPECT_EQ(SongTypeFromName("HIDE"), SONGTYPE::HIDE);
  // Names are matched by case and without trimming; an unknown one gives an empty result rather
  // than a default.
  EXPECT_FALSE(SongTypeFromName("lock"));
  EXPECT_FALSE(SongTypeFromName(" OPEN"));
  // Pins the numbers behind the enumerators, so inserting or reordering one fails here.
  EXPECT_EQ(static_cast<int>(SONGTYPE::PUSH), 3);
  EXPECT_EQ(static_cast<int>(FILE_DATA_STATUS::READY), 3);
  EXPECT_EQ(static_cast<int>(SONG_PLAY_COST::Free), 4);
  EXPECT_EQ(static_cast<int>(SONG_STATUS::song_result), 5);
}

TEST(SongMap, KeepsInsertionOrderAndSharesRecords) {
  SongMap m;
  // The keys are deliberately unsorted, so a map that sorts them would be caught.
  for (const char* k : {"z", "a", "m", "b"}) EXPECT_TRUE(m.Add(k, std::make_shared<Item>()));
  // A duplicate key is refused and the first record stays in place.
  EXPECT_FALSE(m.Add("a", std::make_shared<Item>()));
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"z", "a", "m", "b"}));
  ItemPtr held = m.Find("m");
  held->name = "changed";
  EXPECT_EQ(m.Find("m")->name, "changed");
  EXPECT_TRUE(m.Remove("a"));
  EXPECT_FALSE(m.Remove("a"));
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"z", "m", "b"}));
  // Removing "a" from position 1 moves "b" from 3 to 2, so the stored positions behind it have to
  // shift as well.
  EXPECT_EQ(m.Find("b"), m.at(2).second);  // the index follows the removal
  EXPECT_EQ(m.Find("nope"), nullptr);
}

TEST(ItemContainer, DecodesWithDefaultsInArrayOrder) {
  SongMap m = ItemContainer::JsonDecode(
      R"({"songs":[{"path":"b.mp3","name":"B","diamonds":5,"type":"LOCK","version":2},)"
      R"({"path":"a.mp3","name":"A","bmp":128.5,"startTime":0.5,"theme":3}]})");
  ASSERT_EQ(m.Keys(), (std::vector<std::string>{"b.mp3", "a.mp3"}));
  // This record has no bmp or theme and gets 100 and -1; the other one has no type and gets
  // "OPEN".
  const Item& b = *m.Find("b.mp3");
  EXPECT_FLOAT_EQ(b.bmp, 100);
  EXPECT_EQ(b.theme, -1);
  EXPECT_EQ(b.diamonds, 5);
  EXPECT_EQ(b.type, "LOCK");
  const Item& a = *m.Find("a.mp3");
  EXPECT_FLOAT_EQ(a.bmp, 128.5f);
  EXPECT_EQ(a.theme, 3);
  EXPECT_EQ(a.type, "OPEN");
}

TEST(ItemContainer, EmptyOrNullSongsGiveEmptyMap) {
  EXPECT_TRUE(ItemContainer::JsonDecode("{}").empty());
  EXPECT_TRUE(ItemContainer::JsonDecode(R"({"songs":null})").empty());
  EXPECT_TRUE(ItemContainer::JsonDecode(R"({"songs":[]})").empty());
}

TEST(ItemContainer, FailuresAsAWhole) {
  // One bad record rejects the whole document, even next to a good one. Among the cases are an
  // object where the array belongs, a path used twice, a fraction for a whole number, and
  // 4294967296, which is 2^32 and too large for 32 bits.
  const std::vector<std::string> bad = {
      "",
      "not json",
      "[]",
      R"({"songs":{}})",
      R"({"songs":[1]})",
      R"({"songs":[{"name":"no path"}]})",
      R"({"songs":[{"path":"","name":"empty path"}]})",
      R"({"songs":[{"path":"a.mp3"},{"path":"a.mp3"}]})",
      R"({"songs":[{"path":"a.mp3","bmp":"fast"}]})",
      R"({"songs":[{"path":"a.mp3","diamonds":1.5}]})",
      R"({"songs":[{"path":"a.mp3","version":4294967296}]})",
      R"({"songs":[{"path":5}]})",
  };
  for (const auto& j : bad) EXPECT_THROW(ItemContainer::JsonDecode(j), std::runtime_error) << j;
}

TEST(ItemContainer, ZeroTempoAndUnsafePaths) {
  // These are tolerated, unlike the failures above: a tempo of zero or less becomes 100, and a
  // record whose path leads through a directory is skipped while the others are kept.
  SongMap m = ItemContainer::JsonDecode(
      R"({"songs":[{"path":"z.mp3","bmp":0},{"path":"n.mp3","bmp":-3},{"path":"../x.mp3"},{"path":"d/x.mp3"}]})");
  ASSERT_EQ(m.Keys(), (std::vector<std::string>{"z.mp3", "n.mp3"}));
  EXPECT_FLOAT_EQ(m.Find("z.mp3")->bmp, 100);
  EXPECT_FLOAT_EQ(m.Find("n.mp3")->bmp, 100);
}

// Keys that are the records' paths and keys that are not, through growth of the index,
// removals, copies and moves: every key stays found, in order, with its own record.
TEST(SongMap, KeysOfBothKindsSurviveGrowthRemovalAndCopies) {
  SongMap m;
  std::vector<std::string> order;
  // The version holds the loop number, which later ties each record to its key. Record 9 has the
  // path "other9" but the key "s9.mp3"; record 7 has the same string for both.
  for (int i = 0; i < 3000; ++i) {
    const std::string key = "s" + std::to_string(i) + ".mp3";
    // Every third record is filed under a key of its own (an alias of its path).
    auto item = std::make_shared<Item>(i % 3 ? key : "other" + std::to_string(i), "N", 100, 0, 0, "OPEN", i);
    ASSERT_TRUE(m.Add(key, item));
    order.push_back(key);
  }
  // One duplicate of each kind: the key of record 7 equals its path, that of record 9 doesn't.
  EXPECT_FALSE(m.Add("s7.mp3", std::make_shared<Item>("s7.mp3", "dup", 100, 0, 0, "OPEN", 0)));
  EXPECT_FALSE(m.Add("s9.mp3", std::make_shared<Item>()));
  EXPECT_FALSE(m.Contains("other1"));  // a record's path is no key when it was filed under another
  // Takes out the even numbers, leaving 1500 keys with gaps throughout; the vector repeats each
  // step as the reference.
  for (int i = 0; i < 3000; i += 2) {
    ASSERT_TRUE(m.Remove("s" + std::to_string(i) + ".mp3"));
    order.erase(std::find(order.begin(), order.end(), "s" + std::to_string(i) + ".mp3"));
  }
  // The copy has to come first, as the move takes the contents of the source.
  SongMap copy = m;
  SongMap moved = std::move(m);
  for (const SongMap* map : {&copy, &moved}) {
    ASSERT_EQ(map->Keys(), order);
    for (const auto& [key, item] : *map) {
      ASSERT_EQ(map->Find(key), item);
      EXPECT_EQ(key, "s" + std::to_string(item->version) + ".mp3");
    }
    EXPECT_EQ(map->Find("s0.mp3"), nullptr);
    EXPECT_EQ(map->at(0).first, "s1.mp3");
  }
  EXPECT_EQ(copy.Find("s3.mp3"), moved.Find("s3.mp3")) << "a copy shares the records";
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.Find("s3.mp3"), nullptr);
  // Accepted again only if clear emptied the index along with the entries; the moved map still
  // supplies the record.
  EXPECT_TRUE(copy.Add("s3.mp3", moved.Find("s3.mp3")));
}

TEST(ItemContainer, EncodeWritesAllMembersInOrderAndRoundTrips) {
  SongMap m;
  auto a = std::make_shared<Item>("a.mp3", "Ä \"q\"", 0.1f, 1.5f, 7, "VIDEO", 3);
  a->theme = 2;
  m.Add("a.mp3", a);
  m.Add("b.mp3", std::make_shared<Item>("b.mp3", "B", 100, 0, 0, "OPEN", 0));
  std::string text = ItemContainer::JsonEncode(m);
  // The exact text fixes the member order and the number format: 0.1f is written as 0.1 without
  // the digits of its binary value, and a whole float keeps its ".0". Quotes are escaped, while
  // the umlaut stays as it is.
  EXPECT_EQ(text,
            R"({"songs":[{"path":"a.mp3","name":"Ä \"q\"","bmp":0.1,"startTime":1.5,"diamonds":7,"type":"VIDEO",)"
            R"("version":3,"theme":2},{"path":"b.mp3","name":"B","bmp":100.0,"startTime":0.0,"diamonds":0,)"
            R"("type":"OPEN","version":0,"theme":-1}]})");
  SongMap back = ItemContainer::JsonDecode(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(*back.Find("a.mp3"), *a);
}

TEST(ItemContainer, EncodeSurvivesInvalidUtf8) {
  SongMap m;
  // The byte 0xff can't occur in valid UTF-8. Encoding must not throw over it, and the readable
  // part of the name has to survive.
  m.Add("a.mp3", std::make_shared<Item>("a.mp3", "bad \xff byte", 100, 0, 0, "OPEN", 0));
  EXPECT_NE(ItemContainer::JsonEncode(m).find("bad"), std::string::npos);
}

}  // namespace

namespace {

TEST(ItemContainer, RandomTextFailsAsADecodeError) {
  // A fixed seed makes the 2000 texts the same on every run, so a failure can be repeated.
  std::uint32_t state = 7;
  const std::string pieces[] = {"{", "}", "[", "]", "\"songs\"", ":", ",", "\"path\"", "\"a.mp3\"", "1e999",
                                "-1", "null", "true", "\"\\u0000\"", "\xff", "\"bmp\"", "0.5", " "};
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    for (int i = 0; i < 12; ++i) {
      state = state * 1664525u + 1013904223u;
      // The multiplication wraps at 32 bits, and the shift drops the low bits, which repeat with
      // short periods in a generator of this kind.
      text += pieces[(state >> 8) % std::size(pieces)];
    }
    // Both outcomes are fine: a map without empty keys, or a runtime_error. An exception of
    // another type isn't caught here and fails the test.
    try {
      SongMap m = ItemContainer::JsonDecode(text);
      for (const auto& [key, item] : m) EXPECT_FALSE(key.empty());
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
