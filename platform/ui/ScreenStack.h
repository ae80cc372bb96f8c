// The one owner of what is on screen: a stack of layers, each with its own back handling.
//
//   base     a scene's root screen (home, the run's screens, the loading screen); popups
//            open under the top base's Root()
//   popup    a window over the base; it pushes itself when it opens and leaves when it
//            starts to close
//   overlay  something that covers every popup while it shows (a scene change, an advert)
//
// The top is the last pushed layer of the highest band that is showing. Once a frame (the
// Ui phase, after input and before the components' updates) a released back key goes to
// the top layer's OnBack() and to nothing else; the key is then consumed. Before the layer
// hears it the time scale returns to 1 (a paused game never keeps a frozen screen).
//
// Popups that open by themselves are offered with a priority (Offer) and shown one at a
// time: the highest waiting offer opens on a frame when a base is the top, so a popup the
// player opened (which opens at once) always comes first and the next offer waits until
// the screen is clear again. An offer belongs to the first base it is seen over and is
// dropped when that base leaves (a scene change does not carry it into the next scene).
//
//   class Exit : public engine::Component, public engine::Layer {
//     void OnEnable() override { engine::ScreenStack::Push(this, engine::Band::Popup); }
//     void OnDisable() override { engine::ScreenStack::Remove(this); }
//     void OnBack() override { Close(); }
//   };
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Transform;

enum class Band { Base = 0, Popup = 1, Overlay = 2 };

// Who comes first among the popups that open by themselves (higher first).
enum class OfferPriority { Notice = 0, CrossPromotion = 10, RatingRequest = 20, DailyGift = 30 };

class Layer {
 public:
  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // A layer that is still on the stack leaves it.
  virtual ~Layer();
  // The back key, when this layer is the top. A layer that cannot be dismissed does
  // nothing here (and stays).
  virtual void OnBack() = 0;
  // False while the layer is on the stack but not on screen (a fader between changes):
  // such a layer is passed over when the top is looked for.
  virtual bool OnScreen() const { return true; }
  // Where popups open over this layer (bases); null: not a place for popups.
  virtual Transform* Root() { return nullptr; }
  // A name for the log and the tests.
  virtual std::string LayerName() const { return "screen"; }
};

// A layer made of functions, for owners that hold their layer as a member.
class LayerHook : public Layer {
 public:
  std::function<void()> back;
  std::function<bool()> showing;
  std::function<Transform*()> root;
  std::string name = "screen";

  void OnBack() override {
    if (back) back();
  }
  bool OnScreen() const override { return !showing || showing(); }
  Transform* Root() override { return root ? root() : nullptr; }
  std::string LayerName() const override { return name; }
};

class ScreenStack {
 public:
  // Puts `s` on top of its band; a layer already on the stack moves to the top of `band`.
  static void Push(Layer* s, Band band);
  // Takes `s` off the stack (nothing when it is not on it).
  static void Remove(Layer* s);
  static bool Contains(const Layer* s);
  // The top showing layer; null when none shows.
  static Layer* Top();
  // The band of the top showing layer (Base when none).
  static Band TopBand();
  // The top showing base with a Root(): where popups open. Null when there is none.
  static Transform* PopupRoot();
  // The layers bottom first, showing or not, with their bands.
  struct Entry {
    Layer* screen;
    Band band;
  };
  static std::vector<Entry> Layers();
  // How many popups show.
  static int PopupCount();

  // A popup that opens by itself: `open` runs when it is this offer's turn and returns
  // whether something opened (false: the next offer is tried at once). Offers of one
  // priority open in the order they came.
  static void Offer(OfferPriority priority, const std::string& name, std::function<bool()> open);
  // The waiting offers' names, in the order they will open.
  static std::vector<std::string> Offers();

  // The frame step: the back key to the top, then the next offer when a base is the top.
  // Installed as a Ui-phase frame hook by the first Push or Offer of a context.
  static void Frame();
};

}  // namespace engine
