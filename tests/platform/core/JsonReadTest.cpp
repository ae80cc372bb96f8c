// The bounded JSON reader and the regular-file reader, on hostile input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Json.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// Even levels are arrays and odd ones objects under the key k, closed in reverse: Nested(3) gives
// [{"k":[1]}]. A scalar inner adds no level of its own, so depth is the exact nesting.
std::string Nested(int depth, const std::string& inner = "1") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += i % 2 ? "{\"k\":" : "[";
  s += inner;
  for (int i = depth - 1; i >= 0; --i) s += i % 2 ? "}" : "]";
  return s;
}

// WideObject(2) gives {"k0":0,"k1":1}. Each value repeats the number in its key, which lets a test
// check order and pairing from the value alone.
std::string WideObject(int keys) {
  std::string s = "{";
  for (int i = 0; i < keys; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return s + "}";
}

// The depth cases sit on both sides of the limit: kMaxJsonDepth levels parse and one more fails.
// The 100,000 open brackets are reported as too deep and not as unclosed, so the limit has to stop
// the reading before the end of the text.
TEST(ParseJson, HostileTexts) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // nullptr: it parses, and equals Json::parse of the text
  } cases[] = {
      {"nested 50,000 deep", Nested(50'000), "nested deeper than 256 levels"},
      {"nested one level too deep", Nested(engine::kMaxJsonDepth + 1), "nested deeper"},
      {"nested as deep as allowed", Nested(engine::kMaxJsonDepth), nullptr},
      {"an unclosed array", std::string(100'000, '['), "nested deeper"},
      {"an unclosed shallow array", "[[1,2", "parse error"},
      {"bad syntax", "{\"a\":}", "parse error"},
      {"text after the value", "{} x", "parse error"},
      {"empty text", "", "parse error"},
      {"a string that is not UTF-8", "[\"\xff\xfe\"]", "parse error"},
      {"a wide object", WideObject(4'000), nullptr},
      {"scalars and nesting", R"({"a":[1,-2,3.5,true,null,"x"],"b":{"c":{}}})", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    engine::Json j = engine::ParseJson(c.text, &error);
    if (c.error) {
      EXPECT_TRUE(j.is_discarded()) << c.what;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    } else {
      ASSERT_FALSE(j.is_discarded()) << c.what << ": " << error;
      EXPECT_EQ(j, engine::Json::parse(c.text)) << c.what;
      EXPECT_EQ(j.dump(), engine::Json::parse(c.text).dump()) << c.what << ": member order";
    }
  }
}

// The second a replaces 1 in the first position, and the second b turns 2 into 5 ahead of c.
TEST(ParseJson, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  const std::string text = R"({"a":1,"b":2,"a":{"x":3},"c":4,"b":5})";
  engine::Json j = engine::ParseJson(text);
  EXPECT_EQ(j.dump(), R"({"a":{"x":3},"b":5,"c":4})");
  EXPECT_EQ(j.dump(), engine::Json::parse(text).dump());
}

// Success hands out members one by one, and a repeated key twice where ParseJson would merge it.
// The text is checked as a whole first, so a failing text hands out nothing, even with a good
// first member.
TEST(ForEachMember, HandsOutTheMembersOfACheckedObject) {
  struct Case {
    std::string text;
    bool ok;
    std::string members;  // "key=value;" in the order handed out
    std::string says;     // part of the error
  } cases[] = {
      {R"({"a": 1, "b": "x", "c": [1, {"d": null}], "e": {"f": 2.5}})", true,
       R"(a=1;b="x";c=[1,{"d":null}];e={"f":2.5};)", ""},
      {R"({"a": 1, "a": 2})", true, "a=1;a=2;", ""},  // twice, in order
      {"{}", true, "", ""},
      {R"([1, 2])", false, "", "found array"},
      {R"("text")", false, "", "found string"},
      {R"({"a": 1, "b": )", false, "", "parse error"},    // nothing handed out before the fault
      {R"({"a": 1} {"b": 2})", false, "", "parse error"},  // trailing text
      {R"({"a": )" + Nested(300) + "}", false, "", "nested deeper than 256 levels"},
      {R"({"a": )" + Nested(200) + "}", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    std::string got, error;
    const bool ok = engine::ForEachMember(
        c.text, [&](std::string k, engine::Json v) { got += k + "=" + v.dump() + ";"; }, &error);
    EXPECT_EQ(ok, c.ok) << error;
    // The one long text that succeeds, 200 levels deep, has no expected members in the table, so
    // only its result is checked.
    if (c.ok && c.text.size() < 200) {
      EXPECT_EQ(got, c.members);
    }
    if (!c.ok) {
      EXPECT_EQ(got, "");
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
  // A wide object: every member, in order.
  int count = 0, last = -1;
  // last starts at -1, so the first value must be 0 and each next one larger by exactly one; the
  // count then shows that none is missing at the end.
  EXPECT_TRUE(engine::ForEachMember(WideObject(50000), [&](std::string k, engine::Json v) {
    ++count;
    EXPECT_EQ(k, "k" + std::to_string(v.get<int>()));
    EXPECT_EQ(v.get<int>(), last + 1);
    last = v.get<int>();
  }));
  EXPECT_EQ(count, 50000);
}

TEST(AppendMember, AddsInOrder) {
  engine::Json j = engine::Json::object();
  engine::AppendMember(j, "z", 1);
  engine::AppendMember(j, "a", "two");
  EXPECT_EQ(j.dump(), R"({"z":1,"a":"two"})");
  EXPECT_EQ(j["a"], "two");
}

TEST(ReadFile, RegularFilesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("qv-readfile-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  // The explicit length 3 keeps the zero byte, and the temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  std::ofstream(dir / "file.txt", std::ios::binary) << std::string("a\0b", 3);
  // Opening a FIFO that has no writer normally blocks, so a reader that did not refuse it would
  // hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "file.txt", dir / "link");
  struct Case {
    std::string path;
    bool ok;
    std::string content, reason;
  } cases[] = {
      {(dir / "file.txt").string(), true, std::string("a\0b", 3), ""},
      {(dir / "link").string(), true, std::string("a\0b", 3), ""},
      {"/proc/self/status", true, "", ""},  // a size of 0, yet content
      {(dir / "folder").string(), false, "", "is a folder"},
      {(dir / "fifo").string(), false, "", "not a regular file"},
      {"/dev/null", false, "", "not a regular file"},
      {(dir / "missing").string(), false, "", "No such file"},
  };
  for (const Case& c : cases) {
    std::string text = "old", error;
    EXPECT_EQ(engine::ReadFile(c.path, text, &error), c.ok) << c.path;
    if (c.ok) {
      // Empty content marks the /proc file, whose text differs per process; one known field name
      // is looked for instead.
      if (c.content.empty()) {
        EXPECT_NE(text.find("Name:"), std::string::npos) << c.path;
      } else {
        EXPECT_EQ(text, c.content) << c.path;
      }
    }
    if (!c.ok) {
      EXPECT_EQ(text, "old") << c.path << ": untouched on failure";
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
    std::vector<std::uint8_t> bytes;
    // The overload for bytes must accept and refuse the same paths, also without an error string.
    EXPECT_EQ(engine::ReadFile(c.path, bytes), c.ok) << c.path;
  }
  fs::remove_all(dir);
}

}  // namespace
