/*
 * Gathers reset callbacks in one shared list as files initialise, then runs them sorted by stage.
 */
#include "platform/Context.h"

#include <algorithm>
#include <string>
#include <vector>

namespace engine {
namespace {

struct Entry {
  std::string name;
  std::function<void()> reset;
  ResetStage stage;
};

// A function-local static: registrations run during static initialisation of other files.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

void Context::OnReset(const char* name, std::function<void()> reset, ResetStage stage) {
  Entries().push_back({name ? name : "", std::move(reset), stage});
}

void Context::Reset() {
  // Sorts pointers, so Entries() keeps its registration order. A hook must not register another
  // one, since a growing list would leave these pointers dangling.
  std::vector<const Entry*> order;
  for (const Entry& e : Entries()) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->stage < b->stage; });
  for (const Entry* e : order)
    if (e->reset) e->reset();
}

int Context::HookCount() { return static_cast<int>(Entries().size()); }

}  // namespace engine
