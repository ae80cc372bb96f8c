#include "platform/Json.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Members = Json::object_t::Container;

// Builds the value as the parser reports it. An object's keys are found through a hash
// index while it is open, so a wide object costs no search per member.
class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(int maxDepth, std::string& error) : maxDepth_(maxDepth), error_(error) {}
  Json root;

  bool null() override { return Put(Json()); }
  bool boolean(bool v) override { return Put(Json(v)); }
  bool number_integer(number_integer_t v) override { return Put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
  bool string(string_t& v) override { return Put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& k) override {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  struct Frame {
    Json* value;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;
  };

  Json* Place(Json&& v) {
    if (frames_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      auto& items = f.value->get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    auto& members = static_cast<Members&>(f.value->get_ref<Json::object_t&>());
    auto [it, fresh] = f.index.emplace(f.key, members.size());
    if (!fresh) {
      members[it->second].second = std::move(v);
      return &members[it->second].second;
    }
    members.emplace_back(std::move(f.key), std::move(v));
    return &members.back().second;
  }
  bool Put(Json&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(Json&& v) {
    if (static_cast<int>(frames_.size()) >= maxDepth_) {
      error_ = "nested deeper than " + std::to_string(maxDepth_) + " levels";
      return false;
    }
    Json* placed = Place(std::move(v));
    frames_.push_back(Frame{placed, {}, {}});
    return true;
  }
  bool Close() {
    frames_.pop_back();
    return true;
  }

  int maxDepth_;
  std::string& error_;
  std::vector<Frame> frames_;
};

}  // namespace

Json ParseJson(std::string_view text, std::string* error, int maxDepth) {
  std::string why;
  Builder builder(maxDepth, why);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    if (error) *error = why.empty() ? "not valid JSON" : why;
    return Json(Json::value_t::discarded);
  }
  return std::move(builder.root);
}

void AppendMember(Json& object, std::string key, Json value) {
  static_cast<Members&>(object.get_ref<Json::object_t&>()).emplace_back(std::move(key), std::move(value));
}

}  // namespace engine
