/*
 * Routes each service call to the host's function when one is set and to a fallback otherwise,
 * through a single instance created on first use.
 */
#include "content/ContentServices.h"

#include <random>

namespace Quorvan::Content {

namespace {
int DefaultRandomRange(int minInclusive, int maxExclusive) {
  static std::mt19937 gen{std::random_device{}()};
  // The distribution requires its lower bound not to exceed its upper one, so an empty range
  // returns its minimum.
  if (maxExclusive <= minInclusive) return minInclusive;
  // Both bounds are inclusive here, hence the - 1: a call with (0, 120) gives 0 to 119.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(gen);
}
}  // namespace

ContentServices& ContentServices::Get() {
  static ContentServices services;
  return services;
}

// Assigns over the instance, so references obtained from Get stay valid.
void ContentServices::Reset() { Get() = ContentServices{}; }

void ContentServices::Log(const std::string& msg) {
  if (Get().log) Get().log(msg);
}

void ContentServices::LogWarning(const std::string& msg) {
  if (Get().logWarning) Get().logWarning(msg);
}

int ContentServices::RandomRange(int minInclusive, int maxExclusive) {
  if (Get().randomRange) return Get().randomRange(minInclusive, maxExclusive);
  return DefaultRandomRange(minInclusive, maxExclusive);
}

std::string ContentServices::PersistentDataPath() {
  return Get().persistentDataPath ? Get().persistentDataPath() : std::string();
}

}  // namespace Quorvan::Content
