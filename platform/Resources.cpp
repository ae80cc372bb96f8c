// Resources: object templates, text under assets/Resources, typed assets.
#include "platform/Engine.h"

#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace engine {

// ---------------------------------------------------------------- Resources

void Resources::RegisterTemplate(const std::string& path, Builder builder) {
  // Registering a path a second time replaces its earlier builder.
  templates_[path] = std::move(builder);
}
bool Resources::HasTemplate(const std::string& path) { return templates_.count(path) > 0; }

std::vector<std::string> Resources::TemplatePaths(const std::string& prefix) {
  std::vector<std::string> out;
  // Keys are sorted, so those sharing the prefix stand together: start at the first key not below
  // it and stop at the first mismatch. An empty prefix matches every path.
  for (auto it = templates_.lower_bound(prefix); it != templates_.end() && it->first.rfind(prefix, 0) == 0; ++it)
    out.push_back(it->first);
  return out;
}

GameObject* Resources::Instantiate(const std::string& path, Transform* parent) {
  auto it = templates_.find(path);
  if (it == templates_.end()) {
    LogError("Resources: no template '" + path + "'");
    return nullptr;
  }
  // Lives until the return, so the builder and the parenting both run inside it.
  World::BuildScope scope;
  GameObject* g = it->second();
  if (g && parent) g->transform().SetParent(parent, false);
  return g;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
  // Refuses two dots anywhere, even in "a..b", so a path cannot climb out of Resources.
  if (path.find("..") != std::string::npos) return std::nullopt;
  std::string base = Paths::AssetsDir() + "/Resources/" + path;
  // The exact name wins, then the extensions in this order: "levels" finds levels.csv before
  // levels.json.
  for (const char* ext : {"", ".csv", ".txt", ".json"}) {
    std::ifstream f(base + ext, std::ios::binary);
    if (!f) continue;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  return std::nullopt;
}

// Instantiate fails for every path afterwards until templates are registered again.
void Resources::Clear() {
  templates_.clear();
  assets_.clear();
}

}  // namespace engine
