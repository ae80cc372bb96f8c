#include "frontend/LocalizedText.h"

#include "frontend/LocalizationManager.h"
#include "platform/ui/Graphic.h"

void LocalizedText::Start() {
  text = gameObject()->GetComponent<engine::Text>();
  LocalizationManager* m = LocalizationManager::instance;
  if (!m) return;
  manager_ = m;
  handler = m->add_OnLanguageChange([this] { Refresh(); });
  Refresh();
}

void LocalizedText::OnDestroy() {
  // The manager may have gone first (scene teardown); only a living one is touched.
  if (manager_ && manager_ == LocalizationManager::instance) manager_->remove_OnLanguageChange(handler);
  manager_ = nullptr;
}

void LocalizedText::Refresh() {
  if (text && LocalizationManager::instance) text->text = LocalizationManager::instance->GetLocalizedValue(key);
}
