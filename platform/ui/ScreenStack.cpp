/*
 * Keeps one process-wide list of layers in push order and a second list of popups waiting to open.
 * The showing layer of the highest band counts as the top, the later push winning within a band.
 * Frame drives both lists: it hands a released back key to the top, then opens waiting offers
 * while a base is on top. Layers are held as plain pointers that the stack does not own, and the
 * Layer destructor takes them off.
 */
#include "platform/ui/ScreenStack.h"

#include <algorithm>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"

namespace engine {

namespace {

struct Waiting {
  OfferPriority priority;
  unsigned long long seq;
  std::string name;
  std::function<bool()> open;
  Layer* base;  // the base it waits over; null until one is seen
};

// Held on the heap for the life of the process: layers may leave it from destructors
// that run at exit.
struct State {
  std::vector<ScreenStack::Entry> layers;  // bottom first
  std::vector<Waiting> offers;
  unsigned long long seq = 0;
  bool hooked = false;
};

State& S() {
  static State* s = new State;
  return *s;
}

void Hook() {
  if (S().hooked) return;
  // The reset below clears this flag, so the first Push or Offer afterwards installs the step
  // again.
  S().hooked = true;
  World::AddHook(Phase::Ui, [] { ScreenStack::Frame(); });
}

ResetHook reset{"ScreenStack", [] {
                  S().layers.clear();
                  S().offers.clear();
                  S().hooked = false;
                },
                ResetStage::Engine};

// The top showing layer's place in the list; -1 when none shows.
int TopIndex(bool baseOnly = false) {
  const auto& l = S().layers;
  int best = -1;
  for (int i = 0; i < static_cast<int>(l.size()); ++i) {
    if (!l[i].screen->OnScreen() || (baseOnly && l[i].band != Band::Base)) continue;
    // The >= lets a later push win its own band, while a lower band cannot beat a higher one: with
    // all showing, Popup, Base, Popup gives 2, and Popup, Base gives 0.
    if (best < 0 || l[i].band >= l[best].band) best = i;
  }
  return best;
}

}  // namespace

// Remove only compares the pointer, so it makes no virtual call on a layer that is half destroyed.
Layer::~Layer() { ScreenStack::Remove(this); }

void ScreenStack::Push(Layer* s, Band band) {
  if (!s) return;
  auto& l = S().layers;
  // Erasing here rather than through Remove keeps the offers that wait over a base which is only
  // moving.
  l.erase(std::remove_if(l.begin(), l.end(), [s](const Entry& e) { return e.screen == s; }), l.end());
  l.push_back({s, band});
  Hook();
}

void ScreenStack::Remove(Layer* s) {
  auto& l = S().layers;
  auto it = std::find_if(l.begin(), l.end(), [s](const Entry& e) { return e.screen == s; });
  if (it == l.end()) return;
  l.erase(it);
  auto& o = S().offers;
  o.erase(std::remove_if(o.begin(), o.end(), [s](const Waiting& w) { return w.base == s; }), o.end());
}

bool ScreenStack::Contains(const Layer* s) {
  const auto& l = S().layers;
  return std::any_of(l.begin(), l.end(), [s](const Entry& e) { return e.screen == s; });
}

Layer* ScreenStack::Top() {
  const int i = TopIndex();
  return i < 0 ? nullptr : S().layers[i].screen;
}

Band ScreenStack::TopBand() {
  const int i = TopIndex();
  return i < 0 ? Band::Base : S().layers[i].band;
}

Transform* ScreenStack::PopupRoot() {
  const auto& l = S().layers;
  for (auto it = l.rbegin(); it != l.rend(); ++it)
    if (it->band == Band::Base && it->screen->OnScreen())
      if (Transform* t = it->screen->Root()) return t;
  return nullptr;
}

std::vector<ScreenStack::Entry> ScreenStack::Layers() { return S().layers; }

int ScreenStack::PopupCount() {
  const auto& l = S().layers;
  return static_cast<int>(
      std::count_if(l.begin(), l.end(), [](const Entry& e) { return e.band == Band::Popup && e.screen->OnScreen(); }));
}

void ScreenStack::Offer(OfferPriority priority, const std::string& name, std::function<bool()> open) {
  LogInfo("screen: " + name + " waits its turn");
  S().offers.push_back({priority, ++S().seq, name, std::move(open), nullptr});
  Hook();
}

namespace {
bool Before(const Waiting& a, const Waiting& b) {
  return a.priority != b.priority ? a.priority > b.priority : a.seq < b.seq;
}
}  // namespace

std::vector<std::string> ScreenStack::Offers() {
  std::vector<Waiting*> sorted;
  for (Waiting& w : S().offers) sorted.push_back(&w);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Waiting* a, const Waiting* b) { return Before(*a, *b); });
  std::vector<std::string> names;
  for (const Waiting* w : sorted) names.push_back(w->name);
  return names;
}

void ScreenStack::Frame() {
  if (Input::GetBackKeyUp()) {
    Input::ConsumeBackKey();
    Time::SetTimeScale(1);
    if (Layer* top = Top()) {
      LogInfo("back key: " + top->LayerName());
      top->OnBack();
    }
  }
  // Looked up after OnBack, which may have changed the stack.
  const int base = TopIndex(true);
  if (base < 0) return;
  Layer* over = S().layers[base].screen;
  for (Waiting& w : S().offers)
    if (!w.base) w.base = over;
  while (TopIndex() == base) {
    auto& o = S().offers;
    auto next = o.end();
    for (auto it = o.begin(); it != o.end(); ++it)
      if (it->base == over && (next == o.end() || Before(*it, *next))) next = it;
    if (next == o.end()) break;
    // Taken off the list before it runs, because open may call Offer or Remove and change that
    // list. An offer made from inside open has no base yet, so it waits for a later frame and
    // cannot keep this loop going.
    Waiting w = std::move(*next);
    o.erase(next);
    LogInfo("screen: " + w.name + " opens");
    if (w.open && w.open()) break;
  }
}

}  // namespace engine
