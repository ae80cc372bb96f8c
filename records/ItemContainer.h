// The JSON form of a record list: {"songs":[{path, name, bmp, startTime, diamonds,
// type, version, theme}, ...]}. Here so that the remote configuration (data/) can
// decode a song list without linking catalogue/.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Log.h"
#include "records/Item.h"
#include "platform/Text.h"

struct ItemContainer {
  std::vector<Item> songs;

  // A new catalogue map from the JSON form, in array order. Throws std::runtime_error
  // for an empty or malformed text, a record without a path, or a path given twice. An
  // absent or null "songs" gives an empty map. Records with an unsafe path (see
  // IsSafeCataloguePath) are dropped with a log line.
  static SongMap JsonDecode(const std::string& json) {
    if (engine::text::IsBlank(json))
      throw std::runtime_error("song list: the text is empty");
    std::string error;
    engine::Json root = engine::ParseJson(json, &error);
    if (root.is_discarded()) throw std::runtime_error("song list: " + error);
    if (!root.is_object()) throw std::runtime_error("song list: not a JSON object");
    SongMap map;
    auto songs = root.find("songs");
    if (songs == root.end() || songs->is_null()) return map;
    if (!songs->is_array()) throw std::runtime_error("song list: \"songs\" is not an array");
    for (const auto& s : *songs) {
      if (!s.is_object()) throw std::runtime_error("song list: a record is not an object");
      auto item = std::make_shared<Item>();
      ReadText(s, "path", item->path);
      ReadText(s, "name", item->name);
      ReadFloat(s, "bmp", item->bmp);
      ReadFloat(s, "startTime", item->startTime);
      ReadInt(s, "diamonds", item->diamonds);
      ReadText(s, "type", item->type);
      ReadInt(s, "version", item->version);
      ReadInt(s, "theme", item->theme);
      if (!(item->bmp > 0)) item->bmp = 100;  // a zero tempo makes every beat infinite
      if (item->path.empty()) throw std::runtime_error("song list: a record has no path");
      if (map.Contains(item->path))
        throw std::runtime_error("song list: the path '" + item->path + "' is given twice");
      if (!IsSafeCataloguePath(item->path)) {
        engine::LogWarning("song list: dropped the record '" + item->path + "': not a plain file name");
        continue;
      }
      std::string key = item->path;
      map.Add(key, std::move(item));
    }
    return map;
  }

  // The JSON form of the map's records, in map order, all eight members each.
  static std::string JsonEncode(const SongMap& catalogue, int indent = -1) {
    engine::Json songs = engine::Json::array();
    for (const auto& [key, item] : catalogue) songs.push_back(ToJson(*item));
    engine::Json root = engine::Json::object();
    root["songs"] = std::move(songs);
    return root.dump(indent, ' ', false, engine::Json::error_handler_t::replace);
  }

  static engine::Json ToJson(const Item& item) {
    engine::Json j = engine::Json::object();
    j["path"] = item.path;
    j["name"] = item.name;
    j["bmp"] = ShortestDouble(item.bmp);
    j["startTime"] = ShortestDouble(item.startTime);
    j["diamonds"] = item.diamonds;
    j["type"] = item.type;
    j["version"] = item.version;
    j["theme"] = item.theme;
    return j;
  }

  // The double nearest to the shortest decimal text of `f`, so that 0.1f prints as 0.1.
  static double ShortestDouble(float f) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = 0;
    return engine::text::ParseDoubleLeading(buf);
  }

 private:
  // A member that is absent or null keeps its default; one of the wrong kind fails.
  static const engine::Json* Member(const engine::Json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
  }
  static void ReadText(const engine::Json& o, const char* name, std::string& out) {
    if (auto* v = Member(o, name)) {
      if (!v->is_string()) throw std::runtime_error(std::string("song list: \"") + name + "\" is not a text");
      out = v->get<std::string>();
    }
  }
  static void ReadFloat(const engine::Json& o, const char* name, float& out) {
    if (auto* v = Member(o, name)) {
      if (!v->is_number()) throw std::runtime_error(std::string("song list: \"") + name + "\" is not a number");
      double d = v->get<double>();
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw std::runtime_error(std::string("song list: \"") + name + "\" is out of range");
      out = static_cast<float>(d);
    }
  }
  static void ReadInt(const engine::Json& o, const char* name, std::int32_t& out) {
    if (auto* v = Member(o, name)) {
      if (!v->is_number()) throw std::runtime_error(std::string("song list: \"") + name + "\" is not a number");
      double d = v->get<double>();
      if (v->is_number_integer() || v->is_number_unsigned()) {
        if (v->is_number_unsigned() ? v->get<std::uint64_t>() > INT32_MAX
                                    : (v->get<std::int64_t>() < INT32_MIN || v->get<std::int64_t>() > INT32_MAX))
          throw std::runtime_error(std::string("song list: \"") + name + "\" is out of range");
        out = static_cast<std::int32_t>(v->get<std::int64_t>());
        return;
      }
      if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
        throw std::runtime_error(std::string("song list: \"") + name + "\" is not a whole number");
      out = static_cast<std::int32_t>(d);
    }
  }
};
