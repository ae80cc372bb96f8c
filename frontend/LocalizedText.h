// Keeps the text widget of its object in step with the language: it shows the localized
// text of `key` when first activated and again after every language change.
#pragma once
#include <string>

#include "platform/Event.h"
#include "platform/Object.h"

namespace engine {
class Text;
}
class LocalizationManager;

class LocalizedText : public engine::Component {
 public:
  std::string key;
  engine::Text* text = nullptr;
  engine::Event<>::Id handler = 0;

  LocalizedText() = default;
  explicit LocalizedText(std::string k) : key(std::move(k)) {}

  void Start() override;
  void OnDestroy() override;
  // Sets the widget's text from the key.
  void Refresh();

 private:
  LocalizationManager* manager_ = nullptr;  // the manager subscribed to, while it lives
};
