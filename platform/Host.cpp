/*
 * Stands in for the advert and store services that the game calls by method name. A call passes
 * Call, where it is logged, counted and dropped if unknown, and then the installed host's Handle.
 * Answers do not come back from inside the call: Post queues them with a due time, and Tick, run
 * once a frame from an Input hook, hands the due ones to the receiver. The kinds of host share the
 * rewarded video's load, play and close cycle and differ in what they show and in who ends a
 * video. The installed host, the receiver and the counters are file-wide state, cleared by one
 * reset hook.
 */
#include "platform/Host.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/Options.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace engine {

namespace {

std::unique_ptr<Host> g_host;
// Kept apart from the host, so a newly installed host answers to the same receiver.
Host::Receiver g_receiver;
std::map<std::string, int> g_calls, g_callbacks;
bool g_hooked = false;
// Gives the strip its height, its position (half of it, 40) and the space reserved under the
// game's screens, so the three change together.
constexpr float kBannerHeight = 80;  // canvas units

ResetHook reset{"Host", [] {
                  g_host.reset();
                  g_receiver = nullptr;
                  g_calls.clear();
                  g_callbacks.clear();
                  // The World's reset belongs to an earlier stage and has already dropped the
                  // frame hooks, so the next Install must add its own again.
                  g_hooked = false;
                  Canvas::reservedBottom = 0;
                }};

// Writes the running total, not an increment: the third showToast sets host.calls.showToast to 3.
// The "host" entry is made again whenever it is missing, since the report can be reset or filled
// by other code.
void Count(std::map<std::string, int>& counts, const char* group, const std::string& name) {
  int n = ++counts[name];
  Json& report = Application::Report();
  if (!report.contains("host") || !report["host"].is_object())
    report["host"] = Json{{"calls", Json::object()}, {"callbacks", Json::object()}};
  report["host"][group][name] = n;
}

// Gives one log line, for example showToast "Hi" for one argument. Quotes inside an argument are
// not escaped.
std::string Joined(const std::string& method, const std::vector<std::string>& args) {
  std::string line = method;
  for (const std::string& a : args) line += " \"" + a + "\"";
  return line;
}

// The methods of the host activity; anything else is logged and ignored.
bool Known(const std::string& m) {
  // A name listed here may still have no branch in a host's Handle, as with Vibrate; such a call
  // is logged and counted and does nothing more.
  static const char* const kMethods[] = {
      "showBannersADTop", "showBannersADBottom", "showBannersAD", "hideBannersAD", "showInterstitialsAD",
      "createRewardVideo", "showRewardVideo", "checkVideoRewardReady", "createHouseAdsInterstitial",
      "showHouseAdsInterstitial", "createInterstitialsCP", "showInterstitialsCP", "showRateUsDialog",
      "showRateUsDialogGame", "showHouseAdsMoreGameDialog", "openPrivacyURL", "requestDataApp",
      "openApplicationPlayStore", "moreAppOnApplicationPlayStore", "showToast", "Vibrate", "openURL"};
  return std::any_of(std::begin(kMethods), std::end(kMethods), [&](const char* k) { return m == k; });
}

// What the desktop hosts share: a rewarded video is loaded on request and again after
// each one shown; the app list is empty.
class DesktopHost : public Host {
 protected:
  explicit DesktopHost(double seconds = 0) : seconds_(seconds) {}
  double seconds_;
  double left_ = 0;  // of the video playing
  // Turns true when loading is requested, not when the loaded callback goes out.
  bool loaded_ = false;
  bool playing_ = false;

  // Answers the calls every desktop host answers alike; true when handled.
  bool HandleCommon(const std::string& method) {
    if (method == "requestDataApp") {
      Post("receiveOnDataApp", "[]");
      return true;
    }
    if (method == "checkVideoRewardReady") {
      // While nothing is loaded no answer is sent at all, so a caller must not wait for one.
      if (loaded_) Post("receiveOnRewardLoaded", "");
      return true;
    }
    return false;
  }
  // Sets loaded_ before the delayed callback is due, so another createRewardVideo in the meantime
  // does not post a second one.
  void LoadVideo(double delay) {
    loaded_ = true;
    Post("receiveOnRewardLoaded", "", delay);
  }
  // createRewardVideo and showRewardVideo; true when a video starts playing.
  bool HandleVideo(const std::string& method, double loadDelay) {
    if (method == "createRewardVideo") {
      if (!loaded_ && !playing_) LoadVideo(loadDelay);
      // False here means that no video started, not that the method went unhandled.
      return false;
    }
    if (method != "showRewardVideo") return false;
    // A refused request is still answered, with the empty argument of an unwatched video, so the
    // caller is not left waiting for a close.
    if (!loaded_ || playing_) {
      Post("receiveOnRewardClosed", "");
      return false;
    }
    loaded_ = false;
    playing_ = true;
    left_ = seconds_;
    return true;
  }
  // The end of a rewarded video: the reward when watched, then the next one loads.
  void CloseVideo(bool watched) {
    playing_ = false;
    // Only the argument tells the two endings apart: "sukses" for a watched video, empty for one
    // cut short.
    Post("receiveOnRewardClosed", watched ? "sukses" : "");
    LoadVideo(0.5);
  }
};

// No advert network: nothing ever loads; a video asked for anyway closes unwatched at once.
class NoneHost : public DesktopHost {
 public:
  HostKind kind() const override { return HostKind::None; }

 protected:
  void Handle(const std::string& method, const std::vector<std::string>&) override {
    if (HandleCommon(method)) return;
    // Answers directly instead of through HandleVideo, so loaded_ stays false and
    // checkVideoRewardReady stays silent.
    if (method == "showRewardVideo") Post("receiveOnRewardClosed", "");
  }
};

// Headless: every video plays for its length and is watched to the end.
class AutoHost : public DesktopHost {
 public:
  explicit AutoHost(double seconds) : DesktopHost(seconds) {}
  HostKind kind() const override { return HostKind::Auto; }

 protected:
  void Handle(const std::string& method, const std::vector<std::string>&) override {
    // The result is ignored because there is nothing to put on screen; Advance alone ends the
    // video.
    if (!HandleCommon(method)) HandleVideo(method, 0);
  }
  void Advance(double dt) override {
    if (!playing_) return;
    left_ -= dt;
    // Repeated subtraction can leave a tiny rest: 1 second less ten steps of 0.1 ends near 1e-16,
    // not 0. Without the tolerance the video would last a frame longer.
    if (left_ <= 1e-9) CloseVideo(true);
  }
};

// A window: the adverts are overlays of our own, on a canvas above every scene.
class SimHost : public DesktopHost {
 public:
  explicit SimHost(double seconds) : DesktopHost(seconds) {}
  HostKind kind() const override { return HostKind::Sim; }
  bool Covering() const override { return playing_ || interstitial_; }
  // The back key (Escape) closes an interstitial as a tap does, and skips a video.
  void Back() override {
    // A video can start while an interstitial is open, so the video is closed first and the
    // interstitial needs a second press.
    if (playing_) Finish(false);
    else if (interstitial_) CloseInterstitial();
  }

 protected:
  void Handle(const std::string& method, const std::vector<std::string>& args) override {
    if (HandleCommon(method)) return;
    // The branches below use the overlay's objects without null checks, so it must exist first.
    // The common calls above need no overlay and do not create one.
    Build();
    if (method == "createRewardVideo" || method == "showRewardVideo") {
      if (HandleVideo(method, 0.5)) ShowVideo();
    } else if (method == "showHouseAdsInterstitial") {
      // Our own cross-promotion opens by itself: it waits its turn behind the game's own
      // popups that open at a start.
      ScreenStack::Offer(OfferPriority::CrossPromotion, "Our other games",
                         [] {
                           // The offer may be taken up later, when this host has been replaced or
                           // reset, so it looks up the current host instead of capturing this.
                           // With no host, or one of another kind, it returns false.
                           auto* sim = dynamic_cast<SimHost*>(g_host.get());
                           return sim && sim->ShowInterstitial("Our other games");
                         });
    } else if (method == "showInterstitialsAD" || method == "showInterstitialsCP") {
      ShowInterstitial("Sponsored");
    } else if (method == "showBannersADTop" || method == "showBannersADBottom" || method == "showBannersAD") {
      // All three banner requests show the same strip at the bottom.
      banner_->SetActive(true);
      Canvas::reservedBottom = kBannerHeight;
    } else if (method == "hideBannersAD") {
      banner_->SetActive(false);
      Canvas::reservedBottom = 0;
    } else if (method == "showRateUsDialog" || method == "showRateUsDialogGame") {
      Toast("Rate us: the store's rating dialog");
    } else if (method == "openURL" || method == "openApplicationPlayStore" ||
               method == "moreAppOnApplicationPlayStore" || method == "showHouseAdsMoreGameDialog" ||
               method == "openPrivacyURL") {
      Toast(args.empty() ? method : method + ": " + args[0]);
    } else if (method == "showToast") {
      Toast(args.empty() ? "" : args[0]);
    }
  }

  void Advance(double dt) override {
    // The time left is reduced only while it is positive, so the toast is hidden once, on the
    // frame that crosses zero.
    if (toastLeft_ > 0 && (toastLeft_ -= dt) <= 0 && toast_) toast_->SetActive(false);
    if (!playing_) return;
    left_ = std::max(0.0, left_ - dt);
    // Rounds up to whole seconds: 4.2 shows 5, 4.0 shows 4 and 0.5 shows 1.
    const int shown = static_cast<int>(left_ + 0.999);
    countdown_->text = left_ > 0 ? std::to_string(shown) : "Reward earned";
    // Reaching zero does not end the video here: it stays up, with playing_ still true, until it
    // is closed by hand.
    close_->interactable = left_ <= 0;
    closeLabel_->color = left_ <= 0 ? Color(1, 1, 1, 1) : Color(1, 1, 1, 0.35f);
  }

 private:
  double toastLeft_ = 0;
  bool interstitial_ = false;
  // These pointers are null until Build and are not owned here; the objects belong to the World.
  GameObject* root_ = nullptr;
  GameObject* video_ = nullptr;
  GameObject* inter_ = nullptr;
  GameObject* banner_ = nullptr;
  GameObject* toast_ = nullptr;
  Text* countdown_ = nullptr;
  Text* interTitle_ = nullptr;
  Text* toastText_ = nullptr;
  Text* closeLabel_ = nullptr;
  Button* close_ = nullptr;

 public:
  // False (nothing shown) while a rewarded video plays.
  bool ShowInterstitial(const std::string& title) {
    if (playing_) return false;
    // An offer made under an earlier host can arrive here before this host has built its overlay.
    Build();
    interstitial_ = true;
    interTitle_->text = title;
    inter_->SetActive(true);
    return true;
  }

 private:
  void Finish(bool watched) {
    video_->SetActive(false);
    CloseVideo(watched);
  }
  void CloseInterstitial() {
    inter_->SetActive(false);
    interstitial_ = false;
  }
  // Sets the opening state itself, because Advance does so only at the next Tick. Until then the
  // previous video's "Reward earned" and enabled button would show.
  void ShowVideo() {
    countdown_->text = std::to_string(static_cast<int>(seconds_ + 0.999));
    close_->interactable = seconds_ <= 0;
    video_->SetActive(true);
  }
  // There is no queue: a new message replaces the one showing and starts the 2.5 seconds again.
  void Toast(const std::string& msg) {
    toastText_->text = msg;
    toast_->SetActive(true);
    toastLeft_ = 2.5;
  }

  // Both anchors are set to the same point, so size is the node's own size and pos its offset from
  // that point of the parent.
  static GameObject* Node(const std::string& name, GameObject* parent, Vector2 size, Vector2 pos,
                          Vector2 anchor = {0.5f, 0.5f}) {
    auto* g = new GameObject(name, &parent->transform());
    auto* rt = g->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return g;
  }
  static GameObject* Sheet(const std::string& name, GameObject* parent, Color color) {
    auto* g = new GameObject(name, &parent->transform());
    g->AddComponent<RectTransform>()->Stretch();
    g->AddComponent<Image>()->color = color;
    return g;
  }
  static Text* Label(GameObject* parent, const std::string& name, const std::string& text, Vector2 size, Vector2 pos,
                     int fontSize, Color color = {1, 1, 1, 1}) {
    auto* t = Node(name, parent, size, pos)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->fontStyle = FontStyle::Bold;
    t->alignment = TextAnchor::MiddleCenter;
    t->bestFit = true;
    return t;
  }

  void Build() {
    // root_ doubles as the mark that the overlay is built, which makes repeated calls cheap.
    if (root_) return;
    // Holds back Awake and OnEnable until the function ends, so components wake with their fields
    // set and the hidden parts already switched off.
    World::BuildScope scope;
    root_ = new GameObject("HostOverlay");
    // The pointers kept in this host must stay valid across scene changes.
    root_->DontDestroyOnLoad();
    auto* canvas = root_->AddComponent<Canvas>();
    canvas->sortingOrder = 1000;
    canvas->drawsReservedStrip = true;

    // The banner's strip at the bottom: the game's screens are laid out above it while it
    // shows (Canvas::reservedBottom), and it takes the taps that land on it.
    banner_ = Node("Banner", root_, {720, kBannerHeight}, {0, kBannerHeight / 2}, {0.5f, 0});
    auto* strip = banner_->AddComponent<Image>();
    strip->color = Color(0.85f, 0.85f, 0.88f, 1);
    Label(banner_, "Text", "Banner", {680, 56}, {0, 0}, 26, Color(0.2f, 0.2f, 0.25f, 0.8f));
    banner_->SetActive(false);


    inter_ = Sheet("Interstitial", root_, Color(0.05f, 0.05f, 0.07f, 0.97f));
    interTitle_ = Label(inter_, "Title", "Sponsored", {640, 120}, {0, 120}, 64);
    Label(inter_, "Hint", "Tap to close", {640, 80}, {0, -60}, 36, Color(0.8f, 0.8f, 0.8f, 1));
    inter_->AddComponent<Button>()->onClick += [this] { CloseInterstitial(); };
    inter_->SetActive(false);

    video_ = Sheet("SponsoredVideo", root_, Color(0.02f, 0.02f, 0.04f, 1));
    Label(video_, "Title", "Sponsored", {640, 120}, {0, 220}, 72);
    Label(video_, "Caption", "Your reward comes at the end of the video", {640, 60}, {0, 120}, 28,
          Color(0.8f, 0.8f, 0.8f, 1));
    countdown_ = Label(video_, "Countdown", "", {400, 200}, {0, -60}, 140, Color(1, 0.8f, 0.25f, 1));
    auto* closeObj = Node("Close", video_, {110, 110}, {-70, -70}, {1, 1});
    closeObj->AddComponent<Image>()->color = Color(0.25f, 0.25f, 0.3f, 1);
    close_ = closeObj->AddComponent<Button>();
    close_->onClick += [this] {
      // Checking playing_ as well keeps a second click from posting a second reward after Finish.
      if (playing_ && left_ <= 0) Finish(true);
    };
    closeLabel_ = Label(closeObj, "Text", "X", {90, 90}, {0, 0}, 56);
    video_->SetActive(false);

    // Toasts float above everything, as the host's own do.
    toast_ = Node("Toast", root_, {640, 80}, {0, 190}, {0.5f, 0});
    toast_->AddComponent<Image>()->color = Color(0.1f, 0.1f, 0.1f, 0.85f);
    // Lets taps through to whatever lies beneath the toast.
    toast_->GetComponent<Image>()->raycastTarget = false;
    toastText_ = Label(toast_, "Text", "", {620, 70}, {0, 0}, 26);
    toast_->SetActive(false);
  }
};

}  // namespace

void Host::Call(const std::string& method, const std::vector<std::string>& args) {
  LogInfo("host call: " + Joined(method, args));
  // Counted before the name is checked, so unknown methods appear in the report too.
  Count(g_calls, "calls", method);
  if (!Known(method)) {
    LogWarning("host: unknown method " + method + " ignored");
    return;
  }
  Handle(method, args);
}

void Host::Post(const std::string& method, const std::string& arg, double delay) {
  // The due time is absolute on the host's own clock: at clock 10 a delay of 0.5 gives 10.5. Even
  // without a delay the callback waits for a Tick.
  pending_.push_back({method, arg, clock_ + delay});
}

void Host::Tick(double dt) {
  clock_ += dt;
  // Runs before the due callbacks are picked, so a video that ends in this step reports its close
  // in the same Tick.
  Advance(dt);
  // Callbacks posted while delivering wait for the next frame.
  std::vector<Pending> due;
  // Callbacks not yet due stay in front and the due ones move to the back. Being stable, it
  // delivers in the order posted, even if a later post had the earlier due time.
  auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                     [&](const Pending& p) { return p.due > clock_ + 1e-9; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
  // Removed before delivery, since a receiver may call the host again and so append to pending_
  // during the loop.
  pending_.erase(split, pending_.end());
  for (const Pending& p : due) Deliver(p.method, p.arg);
}

void Host::Deliver(const std::string& method, const std::string& arg) {
  LogInfo("host callback: " + method + " \"" + arg + "\"");
  Count(g_callbacks, "callbacks", method);
  // Without a receiver the callback is logged and counted, then lost; it is not kept for one set
  // later.
  if (g_receiver) g_receiver(method, arg);
}

// Creates the host on first use, so the options are read then; later changes to them do not alter
// a host already installed.
Host& Host::Get() {
  if (!g_host) {
    Install(Create(KindFor(Options::Get()), VideoSecondsSetting()));
  }
  return *g_host;
}

void Host::Install(std::unique_ptr<Host> host) {
  g_host = std::move(host);
  if (Host* h = g_host.get()) {
    // Through cover_ the screen stack learns whether an advert hides the game and passes the back
    // key to it.
    h->cover_.name = "advert";
    h->cover_.showing = [h] { return h->Covering(); };
    h->cover_.back = [h] { h->Back(); };
    ScreenStack::Push(&h->cover_, Band::Overlay);
  }
  // One hook serves every later host, because it looks up g_host each frame. A second hook would
  // tick the host twice a frame and run its clock at double speed.
  if (!g_hooked) {
    g_hooked = true;
    World::AddHook(Phase::Input, [] {
      // Unscaled time keeps videos, toasts and callbacks running while the game's time scale is 0.
      if (g_host) g_host->Tick(Time::unscaledDeltaTime());
    });
  }
}

std::unique_ptr<Host> Host::Create(HostKind kind, double videoSeconds) {
  switch (kind) {
    case HostKind::None: return std::make_unique<NoneHost>();
    case HostKind::Auto: return std::make_unique<AutoHost>(videoSeconds);
    case HostKind::Sim: break;
  }
  return std::make_unique<SimHost>(videoSeconds);
}

HostKind Host::KindFor(const Options& options) {
  HostKind kind = Application::isHeadless() ? HostKind::Auto : HostKind::Sim;
  // An unknown name leaves kind untouched, so the default chosen above stands.
  if (!options.host.empty()) ParseKind(options.host, kind);
  return kind;
}

// Names must match exactly, in lower case. On false, kind keeps the caller's value.
bool Host::ParseKind(const std::string& name, HostKind& kind) {
  if (name == "sim") kind = HostKind::Sim;
  else if (name == "none") kind = HostKind::None;
  else if (name == "auto") kind = HostKind::Auto;
  else return false;
  return true;
}

std::optional<double> Host::ParseVideoSeconds(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "30" passes, while "30s" and an empty text do not. The range
  // test is written as a negation so that NaN, which fails every comparison, is refused too.
  if (end == text.c_str() || *end != '\0' || !(v >= 0 && v <= 600)) return std::nullopt;
  return v;
}

double Host::VideoSecondsSetting() {
  double seconds = kDefaultVideoSeconds;
  for (const auto& [key, value] : Options::Get().sets) {
    if (key != "HostVideoSeconds") continue;
    // The last valid entry wins: 10 followed by "abc" logs a warning and keeps 10.
    if (auto v = ParseVideoSeconds(value)) seconds = *v;
    else LogWarning("HostVideoSeconds=" + value + ": not a length of 0 to 600 seconds; keeping " +
                    std::to_string(seconds));
  }
  return seconds;
}

void Host::SetReceiver(Receiver receiver) { g_receiver = std::move(receiver); }

// Refers to the live map, which keeps counting across a change of host and is emptied only by the
// reset hook.
const std::map<std::string, int>& Host::CallCounts() { return g_calls; }
const std::map<std::string, int>& Host::CallbackCounts() { return g_callbacks; }

}  // namespace engine
