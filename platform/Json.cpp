/*
 * Turns JSON text into values through nlohmann's event parser, with a limit on nesting. ParseJson
 * makes one pass with Builder, which grows the tree in place. ForEachMember makes two passes over
 * the same text: Checker refuses bad syntax, excess depth or a non-object before any callback
 * runs, then MemberReader hands out the members, giving a Builder to each one that is an array or
 * object. A handler stops the parse by returning false, with the reason left in a string that the
 * calling function owns.
 */
#include "platform/Json.h"

#include <memory>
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
  // The parser calls this for its own errors only. When a handler returns false, as Open does at
  // the depth limit, the parse just ends, so Open must set the reason itself.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  // One open array or object. `value` points into the tree and stays valid because only the
  // innermost container grows: its parent takes no new element until this frame is popped.
  struct Frame {
    Json* value;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;
  };

  // Stores a value where the innermost open container expects it, or as the root when none is
  // open. Returns its address, which Open keeps as the new frame's value.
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
    // The container under an ordered object is a plain vector of pairs. Working on it directly
    // avoids the object's own insertion, which compares the key with each member.
    auto& members = static_cast<Members&>(f.value->get_ref<Json::object_t&>());
    // The index copies the key, so it can still be moved into the member below. For
    // {"a":1,"b":2,"a":3} the positions are a=0 and b=1; the second a finds 0 and overwrites the
    // value there, giving a=3, b=2.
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
    // Counts the containers already open: with maxDepth 2, [[1]] passes, while the third bracket
    // of [[[1]]] finds two open and is refused.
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

// Checks a text's syntax and nesting and notes the type of its value, building nothing.
class Checker : public nlohmann::json_sax<Json> {
 public:
  Checker(int maxDepth, std::string& error) : maxDepth_(maxDepth), error_(error) {}
  // Points at a string literal, and stays null if the parse fails before any value is reported.
  const char* rootType = nullptr;

  bool null() override { return Value("null"); }
  bool boolean(bool) override { return Value("boolean"); }
  bool number_integer(number_integer_t) override { return Value("number"); }
  bool number_unsigned(number_unsigned_t) override { return Value("number"); }
  bool number_float(number_float_t, const string_t&) override { return Value("number"); }
  bool string(string_t&) override { return Value("string"); }
  bool binary(binary_t&) override { return Value("binary"); }
  bool start_object(std::size_t) override { return Open("object"); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open("array"); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  bool Value(const char* type) {
    // The first event belongs to the outermost value, so later ones must not replace it: {"a":[1]}
    // is noted as an object.
    if (!rootType) rootType = type;
    return true;
  }
  bool Open(const char* type) {
    Value(type);
    // The same test as in Builder, so both refuse a text at the same depth.
    if (depth_ >= maxDepth_) {
      error_ = "nested deeper than " + std::to_string(maxDepth_) + " levels";
      return false;
    }
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  int maxDepth_;
  int depth_ = 0;
  std::string& error_;
};

// Hands out the members of the outermost object as they end; a member's own arrays and
// objects are built by a Builder of their own.
class MemberReader : public nlohmann::json_sax<Json> {
 public:
  MemberReader(int maxDepth, std::string& error, const std::function<void(std::string, Json)>& member)
      : maxDepth_(maxDepth), error_(error), member_(member) {}

  bool null() override { return sub_ ? sub_->null() : Member(Json()); }
  bool boolean(bool v) override { return sub_ ? sub_->boolean(v) : Member(Json(v)); }
  bool number_integer(number_integer_t v) override { return sub_ ? sub_->number_integer(v) : Member(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return sub_ ? sub_->number_unsigned(v) : Member(Json(v)); }
  bool number_float(number_float_t v, const string_t& s) override {
    return sub_ ? sub_->number_float(v, s) : Member(Json(v));
  }
  bool string(string_t& v) override { return sub_ ? sub_->string(v) : Member(Json(std::move(v))); }
  bool binary(binary_t& v) override { return sub_ ? sub_->binary(v) : Member(Json::binary(std::move(v))); }
  bool start_object(std::size_t n) override {
    // The outermost brace makes no Builder. The assignment yields true, which lets the parse go
    // on.
    if (!inRoot_) return inRoot_ = true;
    return Nested([&] { return sub_->start_object(n); });
  }
  bool key(string_t& k) override {
    if (sub_) return sub_->key(k);
    key_ = std::move(k);
    return true;
  }
  // Without a Builder this brace closes the outermost object. end_array needs no such test,
  // because Checker has already refused an outermost array.
  bool end_object() override { return sub_ ? Unnest([&] { return sub_->end_object(); }) : true; }
  bool start_array(std::size_t n) override { return Nested([&] { return sub_->start_array(n); }); }
  bool end_array() override { return Unnest([&] { return sub_->end_array(); }); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  // Hands out a scalar member. The key is moved away, and clearing it puts the moved-from string
  // back in a known state.
  bool Member(Json&& v) {
    member_(std::move(key_), std::move(v));
    key_.clear();
    return true;
  }
  // Makes the Builder at a member's first bracket; deeper brackets reuse it. It gets one level
  // less because the outermost object has used one: with maxDepth 3, a member may nest 2 deep.
  template <typename F>
  bool Nested(F open) {
    if (!sub_) sub_ = std::make_unique<Builder>(maxDepth_ - 1, error_);
    ++depth_;
    return open();
  }
  template <typename F>
  bool Unnest(F close) {
    if (!close()) return false;
    // For {"a":[[1]]} the depth rises to 2, drops to 1 at the first closing bracket and to 0 at
    // the second, which hands out the whole value. The Builder must go then, or the next scalar
    // would be sent to it instead of to the callback.
    if (--depth_ == 0) {
      member_(std::move(key_), std::move(sub_->root));
      key_.clear();
      sub_.reset();
    }
    return true;
  }
  int maxDepth_;
  std::string& error_;
  const std::function<void(std::string, Json)>& member_;
  std::unique_ptr<Builder> sub_;
  std::string key_;
  bool inRoot_ = false;
  int depth_ = 0;
};

}  // namespace

bool ForEachMember(std::string_view text, const std::function<void(std::string, Json)>& member,
                   std::string* error, int maxDepth) {
  std::string why;
  Checker check(maxDepth, why);
  if (!Json::sax_parse(text.begin(), text.end(), &check)) {
    if (error) *error = why.empty() ? "not valid JSON" : why;
    return false;
  }
  // A string_view must not be built from a null pointer, hence the empty text when no type was
  // noted.
  if (std::string_view(check.rootType ? check.rootType : "") != "object") {
    if (error) *error = std::string("found ") + (check.rootType ? check.rootType : "nothing");
    return false;
  }
  MemberReader reader(maxDepth, why, member);
  return Json::sax_parse(text.begin(), text.end(), &reader);
}

// `error` is written only on failure, so a caller's earlier text survives a success.
Json ParseJson(std::string_view text, std::string* error, int maxDepth) {
  std::string why;
  Builder builder(maxDepth, why);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    if (error) *error = why.empty() ? "not valid JSON" : why;
    // Discarded rather than null, so that a failure can be told from the valid text "null".
    return Json(Json::value_t::discarded);
  }
  return std::move(builder.root);
}

// A key that is already there ends up in the object twice. The object must already be of object
// type, since get_ref throws for any other.
void AppendMember(Json& object, std::string key, Json value) {
  static_cast<Members&>(object.get_ref<Json::object_t&>()).emplace_back(std::move(key), std::move(value));
}

}  // namespace engine
