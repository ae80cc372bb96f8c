// The localized text of a key; without a localization manager, the key with "_" as spaces.
#pragma once
#include <algorithm>
#include <string>

#include "frontend/LocalizationManager.h"

inline std::string Localized(const std::string& key) {
  if (LocalizationManager::instance) return LocalizationManager::instance->GetLocalizedValue(key);
  std::string s = key;
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}
