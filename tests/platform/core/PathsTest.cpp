/*
 * Checks where engine::Paths puts the data and cache folders for different values of HOME, and
 * which paths it counts as the game's own files. The folder settings and the environment belong to
 * the whole process, so the tests set them before asking for a path and put the environment back
 * through a scoped object.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/Paths.h"
#include "tests/support/Process.h"

using engine::Paths;

namespace {

// Sets (or, with nullopt, removes) an environment variable for the object's lifetime.
class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable changes, since setenv may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    // An empty optional means the variable did not exist, which is restored by removing it and not
    // by setting it to an empty text.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// Without a usable $HOME the folders are under the user's home from the password
// database, never a shared temporary folder.
TEST(PathsTest, AMissingOrRelativeHomeFallsBackToTheUsersOwnHome) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // Copied at once because getpwuid returns storage that a later call may overwrite.
  const std::string userHome = pw->pw_dir;
  testsupport::TempDir given("qv-home");
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string base;  // the home folder used
  };
  const Case cases[] = {
      {"unset", std::nullopt, userHome},
      {"empty", "", userHome},
      {"relative", "some/where", userHome},
      {"absolute", given.path(), given.path()},
  };
  // Both variables would take precedence over HOME, and the expected paths are built from the home
  // folder alone.
  EnvOverride noXdgData("XDG_DATA_HOME", std::nullopt), noXdgCache("XDG_CACHE_HOME", std::nullopt);
  Paths::SetDataDir("");
  Paths::SetCacheDir("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvOverride home("HOME", c.home);
    EXPECT_EQ(Paths::DataDir(), c.base + "/.local/share/quorvan");
    EXPECT_EQ(Paths::CacheDir(), c.base + "/.cache/quorvan");
  }
}

TEST(PathsTest, TheGamesOwnFilesAreToldFromOthers) {
  testsupport::TempDir d("qv-paths");
  Paths::SetDataDir(d / "data");
  const std::string data = Paths::DataDir();
  testsupport::RunShell("mkdir -p " + testsupport::Quote(data + "/sub") + " && touch " +
                        testsupport::Quote(data + "/song.mp3") + " " + testsupport::Quote(data + "/sub/x"));
  struct Case {
    std::string path;
    bool own;
  };
  // The prefs.db family and window.json count as own although they are never created here. Of the
  // other names, song.mp3 and sub/x were created above and count, while report.json and
  // sub/new.json do not exist and do not. A detour through ".." is seen through, and the data
  // folder itself is not a data file.
  const Case cases[] = {
      {data + "/prefs.db", true},         {data + "/prefs.db-shm", true}, {data + "/window.json", true},
      {data + "/song.mp3", true},         {data + "/sub/x", true},        {data + "/sub/../prefs.db-wal", true},
      {data + "/report.json", false},     {data + "/sub/new.json", false}, {d / "prefs.db", false},
      {data, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Paths::IsDataFile(c.path), c.own) << c.path;
  Paths::SetDataDir("");
}
