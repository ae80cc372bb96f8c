// The app's host activity: adverts, the rating dialog, store links and app data live
// there. The game calls it by method name with string arguments and hears back through
// callbacks by method name with one string argument, delivered on the main thread at the
// start of a later frame (never inside the call that caused them).
//
//   engine::Host::SetReceiver([](const std::string& method, const std::string& arg) { ... });
//   engine::Host::Get().Call("createRewardVideo", {});
//
// The desktop has three hosts (--host): `sim` (a window: a "sponsored" overlay with a
// count-down plays each rewarded video, interstitials are overlays closed by a tap, the
// banner strip shows a placeholder, rating and store calls a toast), `none` (no advert is
// ever available) and `auto` (headless: every video completes after its length in game
// time). An Android port swaps the host for one that talks to its activity.
//
// Every call and every callback is logged ("host call: ...", "host callback: ...") and
// counted in the run report: "host": {"calls": {name: n}, "callbacks": {name: n}}.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScreenStack.h"

namespace engine {

struct Options;

enum class HostKind { Sim, None, Auto };

class Host {
 public:
  using Receiver = std::function<void(const std::string& method, const std::string& arg)>;

  virtual ~Host() = default;
  virtual HostKind kind() const = 0;
  // One host method call. Unknown methods are logged and do nothing more.
  void Call(const std::string& method, const std::vector<std::string>& args = {});
  // True while a full-screen advert covers the game (input must not reach it). The host
  // is then the top layer of the screen stack (an overlay): the back key goes to Back().
  virtual bool Covering() const { return false; }
  // The back key while an advert covers the game: a rewarded video closes early, an
  // interstitial closes.
  virtual void Back() {}
  // Advances timers and delivers due callbacks; the frame hook calls it once a frame.
  void Tick(double dt);

  // The host in use (the one --host names: sim with a window, else auto).
  static Host& Get();
  static void Install(std::unique_ptr<Host> host);
  // Makes the host of `kind`; `videoSeconds` is the length of a rewarded video.
  static std::unique_ptr<Host> Create(HostKind kind, double videoSeconds);
  // The kind --host names, else sim with a window and auto headless.
  static HostKind KindFor(const Options& options);
  // "sim", "none", "auto" -> kind; false for anything else.
  static bool ParseKind(const std::string& name, HostKind& kind);
  // The video length of --set HostVideoSeconds=S (default 5; refused values keep 5).
  static double VideoSecondsSetting();
  // A "HostVideoSeconds" value: a length of 0 to 600 seconds, else nothing.
  static std::optional<double> ParseVideoSeconds(const std::string& text);
  // Where callbacks go (the game's callback receiver). None: they are logged and dropped.
  static void SetReceiver(Receiver receiver);
  // Delivers one callback now: logged, counted, handed to the receiver.
  static void Deliver(const std::string& method, const std::string& arg);
  // Counts so far (the report's "host" object holds the same).
  static const std::map<std::string, int>& CallCounts();
  static const std::map<std::string, int>& CallbackCounts();

  static constexpr double kDefaultVideoSeconds = 5;

 protected:
  virtual void Handle(const std::string& method, const std::vector<std::string>& args) = 0;
  virtual void Advance(double dt) {}
  // Queues a callback for the start of the next frame (after `delay` seconds).
  void Post(const std::string& method, const std::string& arg, double delay = 0);

 private:
  struct Pending {
    std::string method, arg;
    double due;
  };
  std::vector<Pending> pending_;
  double clock_ = 0;
  LayerHook cover_;
};

}  // namespace engine
