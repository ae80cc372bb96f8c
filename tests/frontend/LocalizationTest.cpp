/*
 * Checks how a CSV table of texts is turned into a lookup by key for one language, and how labels
 * on screen follow it. Most tests hand a table straight to GetDictionary on a local manager and
 * then read texts, names and key order back; the later ones create the manager as a component, so
 * that it registers itself and loads the shipped table. The language comes from the argument, or
 * else from the stored setting, or else from the locale variables of the process. Those variables
 * are shared state, so the fixture clears them before each test and restores them after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/CSVReader.h"
#include "data/Configuration.h"
#include "frontend/LocalizationManager.h"
#include "frontend/LocalizedText.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "tests/support/EngineTest.h"

namespace fs = std::filesystem;

namespace {

// Each row tries one rule. The line break in TWO_LINES is a backslash and an n in the file, and
// becomes a real one when read. The Vietnamese cell of QUOTED is a quoted cell with doubled quotes
// inside and reads "c" with its quotes. One row has no key, and SHORT ends before its Vietnamese
// cell.
const char* kTable =
    "Key,English,Vietnamese\n"
    "HELLO,Hello,Xin chào\n"
    "TWO_LINES,Line one\\nLine two,Dòng một\\nDòng hai\n"
    "QUOTED,\"a, b\",\"\"\"c\"\"\"\n"
    ",orphan,mồ côi\n"
    "SHORT,Only English\n";

class LocalizationTest : public testsupport::EngineTest {
 protected:
  LocalizationTest() : EngineTest("qv-l10n") {}
  // Name and old value of each locale variable; an empty value means that it is to be unset again.
  std::vector<std::pair<std::string, std::string>> savedEnv;

  void SetUp() override {
    EngineTest::SetUp();
    engine::Paths::SetDataDir(dir.path());
    ASSERT_TRUE(OpenPrefs());
    // All three have to go, because a value left in LC_ALL or LC_MESSAGES would win over the LANG
    // that the tests set.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(v);
      savedEnv.emplace_back(v, old ? old : "");
      unsetenv(v);
    }
    setenv("LANG", "en_US.UTF-8", 1);
  }
  void TearDown() override {
    // The engine is taken down first, while the data folder and the locale are still the test's
    // own.
    EngineTest::TearDown();
    engine::Paths::SetDataDir("");
    for (const auto& [k, v] : savedEnv)
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
  }
  // Creates the manager as a component on an object of its own. It registers itself as the
  // instance and loads the shipped table before AddComponent returns, which a manager declared as
  // a local variable is not relied on to do here.
  static LocalizationManager* Make() {
    return (new engine::GameObject("LocalizationManager"))->AddComponent<LocalizationManager>();
  }
};

TEST_F(LocalizationTest, PicksTheLanguageColumn) {
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary(kTable, "Vietnamese"));
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Xin chào");
  EXPECT_EQ(m.GetLocalizedValue("TWO_LINES"), "Dòng một\nDòng hai");
  EXPECT_EQ(m.GetLocalizedValue("QUOTED"), "\"c\"");
  EXPECT_EQ(m.GetLocalizedValue("SHORT"), "") << "a missing text cell is an empty text";
  // The header row is stored like any other, so the name of the key column looks up the name of
  // the language column in use.
  EXPECT_EQ(m.GetLocalizedValue("Key"), "Vietnamese");
  EXPECT_EQ(m.supportedList, (std::vector<std::string>{"Key", "English", "Vietnamese"}));
  // German has no column, so the load still succeeds, with the English texts.
  ASSERT_TRUE(m.GetDictionary(kTable, "German"));
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Hello");
  EXPECT_EQ(m.GetLocalizedValue("TWO_LINES"), "Line one\nLine two");
  EXPECT_EQ(m.GetLocalizedValue("QUOTED"), "a, b");
  EXPECT_EQ(m.GetLocalizedValue("Key"), "English");
  EXPECT_EQ(m.loadedLanguage, "English");
  // HELLO, TWO_LINES, QUOTED and SHORT make four, and the header row is the fifth.
  EXPECT_EQ(m.localizedText->size(), 5u) << "the row without a key is skipped";
}

TEST_F(LocalizationTest, MissingKeysAndNoTable) {
  LocalizationManager m;
  // Without a table the key comes back untouched. Once one is loaded, a key it lacks comes back
  // with its underscores turned into spaces, which can pass for a text on screen.
  EXPECT_EQ(m.GetLocalizedValue("SPIN_AGAIN"), "SPIN_AGAIN") << "before any table";
  ASSERT_TRUE(m.GetDictionary(kTable, "English"));
  EXPECT_EQ(m.GetLocalizedValue("SPIN_AGAIN"), "SPIN AGAIN");
  EXPECT_EQ(m.GetLocalizedValue("CONTINUE_TEXT"), "CONTINUE TEXT");
}

TEST_F(LocalizationTest, TableWithoutTheLanguageOrEnglishIsEmpty) {
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary("Key,French\nHELLO,Bonjour\n", "German"));
  // The load counts as done, with a table that is present but holds nothing, not even the header's
  // entry. The names of the columns are still listed.
  ASSERT_TRUE(m.localizedText.has_value());
  EXPECT_TRUE(m.localizedText->empty());
  EXPECT_EQ(m.GetLocalizedValue("HELLO_THERE"), "HELLO THERE");
  EXPECT_EQ(m.supportedList, (std::vector<std::string>{"Key", "French"}));
}

TEST_F(LocalizationTest, EmptyTextChangesNothing) {
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary(kTable, "Vietnamese"));
  int events = 0;
  // Added after the first load, so only the two failing loads below could raise the count.
  m.add_OnLanguageChange([&] { ++events; });
  EXPECT_FALSE(m.GetDictionary("", "English"));
  EXPECT_FALSE(m.GetDictionary("\n\n", "English"));
  EXPECT_EQ(events, 0);
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Xin chào");
}

// Tables built to make the reader allocate or loop beyond its input: what loads.
TEST_F(LocalizationTest, HostileTablesLoadWhatTheyHold) {
  // Inside a quoted cell two quotes stand for one, so these 300,000 are read as 150,000. The
  // expected text is cut from the same string: what is left after dropping its first 150,000.
  const std::string quotes(300'000, '"');
  // The first case has a line of 200,001 cells and 200,000 line ends. A reader that gave every row
  // the width of the widest would need about 40 billion cells for an input of 400,000 bytes.
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    std::vector<std::pair<std::string, std::string>> texts;  // key, English text
  } cases[] = {
      {"a wide line, then many empty ones", std::string(200'000, ',') + std::string(200'000, '\n'), true, {}},
      {"only line ends", std::string(200'000, '\n'), false, {}},
      {"the same under a header", "Key,English\n" + std::string(200'000, ',') + std::string(200'000, '\n') + "HI,Hi",
       true, {{"Key", "English"}, {"HI", "Hi"}}},
      {"a text of doubled quotes", "Key,English\nQ,\"" + quotes + "\"", true,
       {{"Key", "English"}, {"Q", quotes.substr(150'000)}}},
      {"a row far wider than the header", "Key,English\nW,w" + std::string(100'000, ',') + "\nV,v", true,
       {{"Key", "English"}, {"W", "w"}, {"V", "v"}}},
  };
  for (const Case& c : cases) {
    LocalizationManager m;
    EXPECT_EQ(m.GetDictionary(c.text, "English"), c.loads) << c.what;
    if (!c.loads) continue;
    std::vector<std::string> keys;
    for (const auto& [key, text] : c.texts) {
      keys.push_back(key);
      // Compared inside EXPECT_TRUE so that a failure does not print a text of 150,000 characters.
      EXPECT_TRUE(m.GetLocalizedValue(key) == text) << c.what << ": " << key;
    }
    // Compares the whole list, so an entry made up from empty cells or rows would fail here even
    // though every lookup passed.
    EXPECT_EQ(m.keyOrder, keys) << c.what;
  }
}

TEST_F(LocalizationTest, HeaderRulesKeyColumnAndTrimmedNames) {
  LocalizationManager m;
  // Header names are trimmed; the key column need not be first; texts keep their spaces.
  ASSERT_TRUE(m.GetDictionary(" English ,Key\r\n Hi ,HI\r\n", "English"));
  EXPECT_EQ(m.supportedList, (std::vector<std::string>{"English", "Key"}));
  // Finding HI also shows that the carriage return before the line end did not become part of the
  // key, which is the last cell of its row.
  EXPECT_EQ(m.GetLocalizedValue("HI"), " Hi ");
  // No "Key" column: column 0 holds the keys.
  ASSERT_TRUE(m.GetDictionary("Id,English\nHI,Hello\n", "English"));
  // The same manager loads the second table, and its text replaces the one from the first.
  EXPECT_EQ(m.GetLocalizedValue("HI"), "Hello");
}

TEST_F(LocalizationTest, EachLanguageIsReadFromTheColumnUnderItsName) {
  struct Case {
    const char* name;
    std::string table;
  };
  // The same texts under four headers: each language must come from its own column.
  const Case cases[] = {
      {"no gap", "Key,English,Vietnamese,French\nHELLO,Hello,Xin chào,Bonjour\n"},
      {"an empty header cell", "Key,English,,Vietnamese,French\nHELLO,Hello,note,Xin chào,Bonjour\n"},
      {"empty cells at the front", ",Key,  ,English,Vietnamese,,French\n,HELLO,x,Hello,Xin chào,y,Bonjour\n"},
      {"the key column last", "English,Vietnamese,French,Key\nHello,Xin chào,Bonjour,HELLO\n"},
  };
  // German is in none of the tables and stands for the fallback to English.
  const std::pair<const char*, const char*> wants[] = {
      {"English", "Hello"}, {"Vietnamese", "Xin chào"}, {"French", "Bonjour"}, {"German", "Hello"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalizationManager m;
    // A position in the list of names is not a column number once a header cell is empty. With
    // "Key,English,,Vietnamese,French", Vietnamese is entry 2 of the names but column 3 of the
    // table, and reading column 2 would give "note".
    for (const auto& [language, text] : wants) {
      ASSERT_TRUE(m.GetDictionary(c.table, language));
      EXPECT_EQ(m.GetLocalizedValue("HELLO"), text) << language;
    }
    std::vector<std::string> names = m.supportedList;
    // The key column comes first in some tables and last in another, so it is taken out before the
    // order of the languages is compared.
    std::erase(names, std::string("Key"));
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Vietnamese", "French"})) << "the non-empty names";
  }
}

TEST_F(LocalizationTest, LanguageComesFromTheStoreThenTheDevice) {
  LocalizationManager m;
  setenv("LANG", "vi_VN.UTF-8", 1);
  // An empty language asks the manager to choose. Nothing is stored yet, so the device decides.
  ASSERT_TRUE(m.GetDictionary(kTable, ""));
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Xin chào");
  // LANG still says Vietnamese, so the English text below can only come from the stored setting.
  Configuration::SetLanguageID("English");
  ASSERT_TRUE(m.GetDictionary(kTable, ""));
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Hello");
}

TEST_F(LocalizationTest, ChineseDeviceUsesSimplifiedChinese) {
  LocalizationManager m;
  setenv("LANG", "zh", 1);
  ASSERT_TRUE(m.GetDictionary("Key,English,ChineseSimplified\nHELLO,Hello,你好\n", ""));
  // The locale "zh" names no script and by itself gives plain Chinese, which is no column in the
  // table; the manager asks for the simplified one instead. Without that column, the second table
  // falls back to English.
  EXPECT_EQ(m.requestedLanguage, "ChineseSimplified");
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "你好");
  ASSERT_TRUE(m.GetDictionary("Key,English\nHELLO,Hello\n", ""));
  EXPECT_EQ(m.GetLocalizedValue("HELLO"), "Hello");
}

TEST_F(LocalizationTest, DeviceLanguageFromTheLocaleEnvironment) {
  struct Case {
    const char* locale;
    const char* language;
  };
  // The part before the underscore decides the language, in either case of letters, and the
  // encoding and what follows the @ are ignored. The region matters for Chinese alone: CN gives
  // the simplified script, TW and HK the traditional one, and no region plain Chinese.
  const std::vector<Case> cases = {
      {"en_US.UTF-8", "English"},        {"vi_VN", "Vietnamese"},          {"de_AT.UTF-8@euro", "German"},
      {"pt_BR.UTF-8", "Portuguese"},     {"ru", "Russian"},                {"zh_CN.UTF-8", "ChineseSimplified"},
      {"zh_TW.Big5", "ChineseTraditional"}, {"zh_HK", "ChineseTraditional"}, {"zh", "Chinese"},
      {"nb_NO", "Norwegian"},            {"C", "Unknown"},                 {"POSIX", "Unknown"},
      {"xx_YY", "Unknown"},              {"ES_es", "Spanish"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalizationManager::LanguageFromLocale(c.locale), c.language) << c.locale;
  // The variables are set from the weakest to the strongest without clearing the earlier ones, so
  // each new value has to win over those already there.
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(LocalizationManager::DeviceLanguage(), "French");
  setenv("LC_MESSAGES", "es_ES.UTF-8", 1);
  EXPECT_EQ(LocalizationManager::DeviceLanguage(), "Spanish");
  setenv("LC_ALL", "vi_VN.UTF-8", 1);
  EXPECT_EQ(LocalizationManager::DeviceLanguage(), "Vietnamese");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  EXPECT_EQ(LocalizationManager::DeviceLanguage(), "Unknown");
}

TEST_F(LocalizationTest, LocalizedTextFollowsTheLanguage) {
  LocalizationManager* m = Make();
  ASSERT_TRUE(m->GetDictionary(kTable, "English"));
  auto* label = new engine::GameObject("Label");
  auto* widget = label->AddComponent<engine::Text>();
  auto* lt = label->AddComponent<LocalizedText>("HELLO");
  EXPECT_EQ(widget->text, "") << "set when first activated";
  Frames(1);
  EXPECT_EQ(lt->text, widget);
  EXPECT_EQ(widget->text, "Hello");
  ASSERT_TRUE(m->GetDictionary(kTable, "Vietnamese"));
  // No frame runs after the load: the manager tells its listeners before GetDictionary returns.
  EXPECT_EQ(widget->text, "Xin chào");
  // Compared with the count just before and not with zero, so other listeners would not upset the
  // check. Destroy takes effect in the frame that follows.
  std::size_t before = m->OnLanguageChange.Count();
  engine::Destroy(label);
  Frames(1);
  EXPECT_EQ(m->OnLanguageChange.Count(), before - 1) << "unsubscribed when destroyed";
}

TEST_F(LocalizationTest, LocalizedTextOutlivingTheManager) {
  LocalizationManager* m = Make();
  auto* label = new engine::GameObject("Label");
  label->AddComponent<engine::Text>();
  label->AddComponent<LocalizedText>("HELLO");
  Frames(1);
  // Removes the manager at once while the label still listens to it. When the label is destroyed
  // in its turn, it must cope with having no manager left to unsubscribe from.
  engine::DestroyImmediate(m->gameObject());
  EXPECT_EQ(LocalizationManager::instance, nullptr);
  engine::Destroy(label);
  EXPECT_NO_FATAL_FAILURE(Frames(1));
}

TEST_F(LocalizationTest, ManagerLoadsTheShippedTableWhenCreated) {
  LocalizationManager* m = Make();
  EXPECT_EQ(LocalizationManager::instance, m);
  ASSERT_TRUE(m->localizedText.has_value());
  EXPECT_EQ(m->loadedLanguage, "English");
  // "CANT LOAD SONG" is what a missing key would give, so any other text shows that the row was
  // found in the shipped table.
  EXPECT_NE(m->GetLocalizedValue("CANT_LOAD_SONG"), "CANT LOAD SONG");
  // The manager installs this function when it is created, so that the configuration code gets the
  // same texts as the labels.
  ASSERT_TRUE(Configuration::localize);
  EXPECT_EQ(Configuration::localize("CANT_LOAD_SONG"), m->GetLocalizedValue("CANT_LOAD_SONG"));
  // A second manager gives way: it destroys its own object while being created and leaves the
  // first one registered.
  LocalizationManager* second = Make();
  EXPECT_TRUE(second->gameObject()->IsDestroyed());
  EXPECT_EQ(LocalizationManager::instance, m);
}

// The shipped table: every language column and every row comes through.
TEST_F(LocalizationTest, ShippedTableHasEveryRowInEveryLanguage) {
  std::string text;
  if (!engine::ReadFile(std::string(QV_SOURCE_DIR) + "/assets/Resources/localization.csv", text))
    GTEST_SKIP() << "no localization table yet";
  CsvGrid grid = CSVReader::SplitCsvGrid(text);
  std::size_t rows = 0;
  // Counts the rows with a key in column 0. The header is among them, as it is in the loaded
  // table, so the two numbers can be compared directly.
  for (std::size_t y = 0; y < grid.Rows(); ++y) rows += grid.Cell(0, y) && !grid.Cell(0, y)->empty();
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary(text, "English"));
  ASSERT_GE(m.supportedList.size(), 2u);
  // Starts at 1 because the first name is that of the key column.
  for (std::size_t i = 1; i < m.supportedList.size(); ++i) {
    ASSERT_TRUE(m.GetDictionary(text, m.supportedList[i]));
    EXPECT_EQ(m.loadedLanguage, m.supportedList[i]);
    // Each language must bring as many entries as the table has keys, and none may be empty, so a
    // cell that was not translated fails with its language and key.
    EXPECT_EQ(m.localizedText->size(), rows) << m.supportedList[i];
    for (const auto& [key, value] : *m.localizedText) EXPECT_FALSE(value.empty()) << m.supportedList[i] << " " << key;
  }
}

}  // namespace
