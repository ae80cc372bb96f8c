#include <gtest/gtest.h>
#include <link.h>

#include <chrono>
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
  struct Search {
    const std::string* part;
    bool found;
  } s{&part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(*s->part) != std::string::npos) s->found = true;
        return 0;
      },
      &s);
  return s.found;
}

// The libraries this program names as needed (its DT_NEEDED entries).
std::vector<std::string> Needed() {
  std::vector<std::string> out;
  const char* strings = nullptr;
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
  ASSERT_FALSE(needed.empty());
  for (const std::string& n : needed) {
    EXPECT_EQ(n.find("libSDL2"), std::string::npos) << n << " is linked into the program again";
    EXPECT_EQ(n.find("libcurl"), std::string::npos) << n << " is linked into the program again";
  }

  std::string why;
  ASSERT_TRUE(engine::sdl::Load(why)) << why;
  EXPECT_TRUE(engine::sdl::Loaded());
  EXPECT_TRUE(Mapped("libSDL2"));
  EXPECT_GT(engine::sdl::api.GetPerformanceFrequency(), 0u);
  EXPECT_TRUE(engine::sdl::Load(why)) << "a second call gives the first one's result";

  testsupport::TempDir d("qv-lib");
  std::ofstream(d / "a.txt") << "hello";
  auto r = engine::WebRequest::Get("file://" + d.path() + "/a.txt");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->isDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(r->isDone());
  EXPECT_EQ(r->text(), "hello") << r->error();
  EXPECT_TRUE(Mapped("libcurl"));
  engine::WebRequest::Shutdown();
}
