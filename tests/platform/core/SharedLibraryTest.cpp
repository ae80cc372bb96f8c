/*
 * Checks that shared libraries are opened at run time on first need, and that libdbus is told
 * there is no session bus just where none can be found. The first two tests use the loader's own
 * data, the needed entries of the program and the list of mapped objects, so a link-time
 * dependency that comes back fails here. The last test builds folders, a bound socket and a record
 * file, then runs one call through a table of environments. The tests change state of the whole
 * process, its mapped libraries and its environment, so the order of steps inside them matters.
 */
#include <gtest/gtest.h>
#include <link.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sdl.h"
#include "platform/SharedLibrary.h"
#include "platform/web/WebRequest.h"
#include "tests/support/Process.h"

namespace {

// Whether a library whose file name contains `part` is mapped into this process.
bool Mapped(const std::string& part) {
  // The callback below must be a plain function, so its lambda can capture nothing. The text to
  // look for and the result travel through the void pointer instead.
  struct Search {
    const std::string* part;
    bool found;
  } s{&part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        // The name may be null, hence the test before a string is made from it. The match runs
        // over the whole reported path, so "libcurl" is found in "/usr/lib/libcurl.so.4".
        if (info->dlpi_name && std::string(info->dlpi_name).find(*s->part) != std::string::npos) s->found = true;
        // A zero result lets the walk go on to the next object; any other value would end it.
        return 0;
      },
      &s);
  return s.found;
}

// The libraries this program names as needed (its DT_NEEDED entries).
std::vector<std::string> Needed() {
  std::vector<std::string> out;
  const char* strings = nullptr;
  // Two passes are needed because a needed entry holds just an offset into the string table, and
  // the table's own entry may come later in the list. The table's address is used as it stands,
  // which relies on the loader having relocated it.
  for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
  for (const ElfW(Dyn)* d = _DYNAMIC; strings && d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_NEEDED) out.push_back(strings + d->d_un.d_val);
  return out;
}

}  // namespace

TEST(SharedLibraryTest, TheFirstNameThatLoadsIsTakenAndEveryFailureIsNamed) {
  std::string why;
  void* m = engine::OpenSharedLibrary({"libqv-no-such-library.so.9", "libm.so.6"}, why);
  ASSERT_NE(m, nullptr) << why;
  // The same string is reused from call to call. The exact comparison after the failed lookup
  // shows that the text is replaced and not appended to.
  EXPECT_NE(engine::SharedSymbol(m, "cos", why), nullptr);
  EXPECT_EQ(engine::SharedSymbol(m, "qv_no_such_symbol", why), nullptr);
  EXPECT_EQ(why, "missing qv_no_such_symbol");
  EXPECT_EQ(engine::OpenSharedLibrary({"libqv-none-a.so", "libqv-none-b.so"}, why), nullptr);
  EXPECT_NE(why.find("libqv-none-a.so"), std::string::npos) << why;
  EXPECT_NE(why.find("libqv-none-b.so"), std::string::npos) << why;
}

// A program of the engine maps neither SDL nor libcurl (with the display, sound and TLS
// libraries they link) until it opens a window or a sound device, or makes a request.
TEST(SharedLibraryTest, SdlAndLibcurlLoadOnlyWhenFirstNeeded) {
  const std::vector<std::string> needed = Needed();
  // An empty list would let the loop below pass without checking a single name.
  ASSERT_FALSE(needed.empty());
  for (const std::string& n : needed) {
    EXPECT_EQ(n.find("libSDL2"), std::string::npos) << n << " is linked into the program again";
    EXPECT_EQ(n.find("libcurl"), std::string::npos) << n << " is linked into the program again";
  }

  std::string why;
  ASSERT_TRUE(engine::sdl::Load(why)) << why;
  EXPECT_TRUE(engine::sdl::Loaded());
  EXPECT_TRUE(Mapped("libSDL2"));
  // Calling through the table shows that its function pointers were filled in, not just that the
  // library was mapped.
  EXPECT_GT(engine::sdl::api.GetPerformanceFrequency(), 0u);
  EXPECT_TRUE(engine::sdl::Load(why)) << "a second call gives the first one's result";

  testsupport::TempDir d("qv-lib");
  std::ofstream(d / "a.txt") << "hello";
  // A file address sends the request through libcurl without needing a network.
  auto r = engine::WebRequest::Get("file://" + d.path() + "/a.txt");
  // The deadline turns a request that hangs into a failed assertion instead of a test run that
  // does not end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->isDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(r->isDone());
  EXPECT_EQ(r->text(), "hello") << r->error();
  EXPECT_TRUE(Mapped("libcurl"));
  engine::WebRequest::Shutdown();
}

// Where no session bus runs, libdbus is told so before SDL starts; an address given, a bus
// at its usual place or one the bus launcher recorded for this display is left to it.
TEST(NoSessionBusLaunch, TellsLibdbusThereIsNoBusOnlyWhereNoneRuns) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time apart, and the removal clears what an earlier
  // process with the same id left.
  const fs::path dir = fs::temp_directory_path() / ("qv-bus-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "with");
  fs::create_directories(dir / "file");
  fs::create_directories(dir / "home" / ".dbus" / "session-bus");
  // An ordinary file at the bus's usual place must count as no bus.
  std::ofstream(dir / "file" / "bus") << "not a socket";
  std::ofstream(dir / "home" / ".dbus" / "session-bus" / "0123abcd-77") << "DBUS_SESSION_BUS_ADDRESS=unix:path=/x\n";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (dir / "with" / "bus").string();
  // A longer path would be cut by the copy below, and the socket would be bound at a place the
  // cases do not name.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  // Binding creates the socket file. There is no listen, so the case that uses it cannot depend on
  // a connection being accepted.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // An unset variable and an empty one are both saved as empty text, and both go back as unset.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  auto put = [](const char* name, const std::string& value) {
    if (!value.empty()) setenv(name, value.c_str(), 1);
    else unsetenv(name);
  };

  const char* const kKeep = nullptr;  // the variable stays unset
  // The record file lies under "home", so using its parent as HOME gives a home without one.
  const std::string recorded = (dir / "home").string(), empty = dir.string();
  // The record's name ends in "-77", so ":77", ":77.0" and "localhost:77.0" all find it by display
  // number 77. The displays ":7" and ":177" guard against matching part of a number.
  struct Case {
    const char* address;  // nullptr: unset
    std::string runtime;  // empty: unset
    std::string home, display;
    const char* expected;
  } cases[] = {
      {"unix:path=/run/user/1/bus", "", empty, ":77", "unix:path=/run/user/1/bus"},
      {"unix:path=/run/user/1/bus", (dir / "file").string(), empty, ":77", "unix:path=/run/user/1/bus"},
      {nullptr, (dir / "with").string(), empty, ":77", kKeep},
      {nullptr, (dir / "file").string(), empty, ":77", "disabled:"},
      {nullptr, dir.string(), empty, ":77", "disabled:"},
      {nullptr, "", empty, ":77", "disabled:"},
      {"", "", empty, ":77", "disabled:"},
      {nullptr, "", recorded, ":77", kKeep},
      {nullptr, "", recorded, ":77.0", kKeep},
      {nullptr, "", recorded, "localhost:77.0", kKeep},
      {nullptr, "", recorded, ":7", "disabled:"},
      {nullptr, "", recorded, ":177", "disabled:"},
      {nullptr, "", recorded, "", "disabled:"},
  };
  for (const Case& c : cases) {
    // The address does not go through put, which would turn the empty string into an unset
    // variable; here the two are separate cases.
    if (c.address) setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    put("XDG_RUNTIME_DIR", c.runtime);
    put("HOME", c.home);
    put("DISPLAY", c.display);
    engine::sdl::NoSessionBusLaunch();
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string label = std::string(c.address ? c.address : "(unset)") + " / " +
                              (c.runtime.empty() ? "(unset)" : c.runtime) + " / " + c.home + " / " + c.display;
    if (c.expected == kKeep) EXPECT_EQ(now, nullptr) << label;
    else EXPECT_STREQ(now, c.expected) << label;
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  put("HOME", home);
  put("DISPLAY", display);
  // Closing the socket leaves its file in place; the removal of the folder takes that away.
  close(sock);
  fs::remove_all(dir);
}
