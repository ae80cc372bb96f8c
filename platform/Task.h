// Frame tasks: C++20 coroutines owned by a component, resumed by the frame loop.
//
//   engine::Task Blink() {
//     while (true) { Toggle(); co_await engine::WaitSeconds{0.5f}; }
//   }
//   handle = StartTask(Blink());      // runs at once up to the first wait
//   StopTask(handle);                 // cancels it at its current wait
//
// Waits: NextFrame (next frame's task phase), WaitSeconds (game time; never finishes
// while the time scale is 0), WaitRealSeconds (unscaled), EndOfFrame (after drawing),
// WaitUntil / WaitWhile (checked every task phase), and `co_await OtherTask()` which
// runs a nested task to its end. A task never resumes after its owner is destroyed or
// its owner's object is switched off. Coroutine lambdas must not capture locals by
// reference; member-function coroutines may use `this` (the task dies with its owner).
#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Component;
struct TaskState;

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Condition };

class Task {
 public:
  struct promise_type {
    TaskState* state = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool Valid() const { return static_cast<bool>(h_); }
  Handle handle() const { return h_; }
  Handle Release() { return std::exchange(h_, {}); }

  // Awaiting a task runs it as a nested part of the awaiting task.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept;
    void await_resume() {
      if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
  };
  Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

 private:
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// The scheduler's record of one running task (its root and current wait).
struct TaskState {
  std::uint64_t id = 0;
  Component* owner = nullptr;
  Task root;
  std::coroutine_handle<> leaf;
  WaitKind kind = WaitKind::None;
  double until = 0;
  long long frame = 0;
  std::function<bool()> condition;
  bool setInEndPhase = false;
  bool running = false;
  bool cancelled = false;
  bool done = false;
};

// Identifies a started task; a default handle names none.
struct TaskHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

namespace detail {
void SetWait(TaskState* s, std::coroutine_handle<> h, WaitKind kind);
double GameTimeNow();
double RealTimeNow();
}  // namespace detail

template <typename P>
std::coroutine_handle<> Task::Awaiter::await_suspend(std::coroutine_handle<P> parent) noexcept {
  child.promise().state = parent.promise().state;
  child.promise().continuation = parent;
  if (child.promise().state) child.promise().state->leaf = child;
  return child;
}

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::SetWait(h.promise().state, h, WaitKind::NextFrame);
  }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::SetWait(h.promise().state, h, WaitKind::EndOfFrame);
  }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    TaskState* s = h.promise().state;
    detail::SetWait(s, h, WaitKind::GameSeconds);
    if (s) s->until = detail::GameTimeNow() + seconds;
  }
  void await_resume() const noexcept {}
};

struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    TaskState* s = h.promise().state;
    detail::SetWait(s, h, WaitKind::RealSeconds);
    if (s) s->until = detail::RealTimeNow() + seconds;
  }
  void await_resume() const noexcept {}
};

// A wait for a condition, checked in every task phase. Write it inline only with a
// condition that captures pointers and plain values:
//   co_await engine::WaitUntil{[this] { return ready; }};
// A condition holding anything with a destructor (a shared_ptr, a string) must be named
// first, because GCC 12 destroys the temporaries of a co_await expression twice:
//   engine::WaitUntil done{[request] { return request->isDone(); }};
//   co_await done;
template <typename F>
struct WaitUntil {
  F condition;

  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskState* s = h.promise().state;
    detail::SetWait(s, h, WaitKind::Condition);
    if (s) s->condition = condition;
  }
  void await_resume() const noexcept {}

  WaitUntil& operator co_await() & noexcept { return *this; }
  WaitUntil&& operator co_await() && noexcept {
    static_assert(std::is_trivially_destructible_v<F>,
                  "this condition has a destructor and GCC 12 would run it twice: name the wait "
                  "first (engine::WaitUntil w{...}; co_await w;)");
    return std::move(*this);
  }
};
template <typename F>
WaitUntil(F) -> WaitUntil<F>;

// Waits while the condition holds (the same rules as WaitUntil).
template <typename F>
auto WaitWhile(F condition) {
  struct Not {
    F f;
    bool operator()() { return !f(); }
  };
  return WaitUntil<Not>{Not{std::move(condition)}};
}

}  // namespace engine
