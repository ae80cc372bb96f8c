// A multicast event: handlers added with Add() (or +=) run in the order added.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = std::uint64_t;

  Id Add(Handler h) {
    handlers_.emplace_back(++next_, std::move(h));
    return next_;
  }
  Id operator+=(Handler h) { return Add(std::move(h)); }
  void Remove(Id id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return;
      }
  }
  void Clear() { handlers_.clear(); }
  bool HasSubscribers() const { return !handlers_.empty(); }
  std::size_t Count() const { return handlers_.size(); }

  // Handlers added or removed while invoking take effect from the next call.
  void Invoke(Args... args) const {
    auto copy = handlers_;
    for (auto& [id, h] : copy) h(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

 private:
  std::vector<std::pair<Id, Handler>> handlers_;
  Id next_ = 0;
};

}  // namespace engine
