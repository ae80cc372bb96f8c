/*
 * Turns UTF-8 text with inline tags into a list of styled runs, and converts between UTF-8 and
 * code points. ParseRichText walks the bytes once and asks ReadTag about each '<'. It keeps one
 * stack for colours, one for sizes and a counter for bold, so a closing tag returns to the style
 * around it. Plain bytes gather until the style changes and are decoded only then. StripRichText
 * goes through the same parse, so both agree on what counts as a tag.
 */
#include "platform/ui/RichText.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/Text.h"
#include "platform/render/Texture.h"

namespace engine {

// Bad input does not stop it: a byte that starts no valid sequence becomes one U+FFFD and the scan
// moves on by one byte, not by the length the lead byte claims, so a good character right after a
// broken one is still read.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Takes the payload bits of the lead byte; each continuation byte then adds six more: E2 9C 93
    // goes 0x2, 0x9C, 0x2713.
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    static const char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
    // minFor is indexed by the sequence length. C0 80 decodes to 0, below the 0x80 a two-byte form
    // needs, and so ends up as two U+FFFD.
    if (!ok || cp < minFor[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

enum class TagKind { None, ColorOpen, ColorClose, SizeOpen, SizeClose, BoldOpen, BoldClose, ItalicOpen, ItalicClose };

struct Tag {
  TagKind kind = TagKind::None;
  Color color;
  float size = 0;
  size_t length = 0;  // bytes, including the brackets
};

// Removes one pair of matching quotes; a lone or mismatched quote stays in the value.
std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

bool NamedColor(const std::string& n, Color& c) {
  static const std::map<std::string, Color> names = {
      {"red", Color(1, 0, 0)},     {"green", Color(0, 0.5f, 0)},   {"blue", Color(0, 0, 1)},
      {"white", Color(1, 1, 1)},   {"black", Color(0, 0, 0)},      {"yellow", Color(1, 0.92f, 0.016f)},
      {"orange", Color(1, 0.65f, 0)}, {"lime", Color(0, 1, 0)},    {"cyan", Color(0, 1, 1)},
  };
  auto it = names.find(n);
  if (it == names.end()) return false;
  c = it->second;
  return true;
}

// Expects `at` to be the index of a '<' and takes everything up to the next '>'. In "a < b <b>x"
// the first try sees " b <b" and gives None, and the caller later reaches the real <b>. The length
// is set even then, so kind must be checked before it is used.
Tag ReadTag(std::string_view s, size_t at) {
  Tag t;
  size_t close = s.find('>', at);
  if (close == std::string_view::npos) return t;
  std::string body(s.substr(at + 1, close - at - 1));
  t.length = close - at + 1;
  if (body == "/color") t.kind = TagKind::ColorClose;
  else if (body == "/size") t.kind = TagKind::SizeClose;
  else if (body == "b") t.kind = TagKind::BoldOpen;
  else if (body == "/b") t.kind = TagKind::BoldClose;
  else if (body == "i") t.kind = TagKind::ItalicOpen;
  else if (body == "/i") t.kind = TagKind::ItalicClose;
  else if (body.rfind("color=", 0) == 0) {
    std::string v = Unquote(body.substr(6));
    if (Texture::ParseHex(v, t.color) && !v.empty() && v[0] == '#') t.kind = TagKind::ColorOpen;
    else if (NamedColor(v, t.color)) t.kind = TagKind::ColorOpen;
  } else if (body.rfind("size=", 0) == 0) {
    std::string v = Unquote(body.substr(5));
    auto n = text::ParseDoubleClib(v);
    if (n && *n > 0) {
      t.kind = TagKind::SizeOpen;
      t.size = static_cast<float>(*n);
    }
  }
  return t;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view utf8, Color baseColor, float baseSize, bool richText,
                                   bool baseBold) {
  std::vector<TextRun> runs;
  if (!richText) {
    runs.push_back({DecodeUtf8(utf8), baseColor, baseSize, baseBold});
    return runs;
  }
  std::vector<Color> colors{baseColor};
  std::vector<float> sizes{baseSize};
  // A counter rather than a flag, so that <b> can nest; a bold base text starts at 1 and cannot be
  // closed below that.
  int bold = baseBold ? 1 : 0;
  std::string pending;
  // Has to run before a style changes, because it gives the pending bytes the current stack tops.
  // Neighbours of equal style are joined: "a<b></b>c" gives the single run "ac".
  auto flush = [&] {
    if (pending.empty()) return;
    TextRun r{DecodeUtf8(pending), colors.back(), sizes.back(), bold > 0};
    if (!runs.empty() && runs.back().color == r.color && runs.back().size == r.size && runs.back().bold == r.bold)
      runs.back().text += r.text;
    else
      runs.push_back(std::move(r));
    pending.clear();
  };
  size_t i = 0;
  while (i < utf8.size()) {
    if (utf8[i] == '<') {
      Tag t = ReadTag(utf8, i);
      bool used = true;
      switch (t.kind) {
        case TagKind::ColorOpen: flush(); colors.push_back(t.color); break;
        case TagKind::ColorClose:
          // The base colour is not popped, so colors.back() stays valid; a stray closing tag is
          // left as text.
          if (colors.size() > 1) { flush(); colors.pop_back(); } else used = false;
          break;
        case TagKind::SizeOpen: flush(); sizes.push_back(t.size); break;
        case TagKind::SizeClose:
          if (sizes.size() > 1) { flush(); sizes.pop_back(); } else used = false;
          break;
        case TagKind::BoldOpen: flush(); ++bold; break;
        case TagKind::BoldClose:
          if (bold > (baseBold ? 1 : 0)) { flush(); --bold; } else used = false;
          break;
        // Italic tags are swallowed without a flush, since they change nothing in a run.
        case TagKind::ItalicOpen:
        case TagKind::ItalicClose: break;
        case TagKind::None: used = false; break;
      }
      if (used) {
        i += t.length;
        continue;
      }
    }
    // For a refused tag only its '<' is taken here; the bytes after it are scanned again.
    pending.push_back(utf8[i]);
    ++i;
  }
  flush();
  return runs;
}

// The base style does not matter here. Bad bytes come out as an encoded U+FFFD, so the result can
// differ from the input even without tags.
std::string StripRichText(std::string_view utf8) {
  std::string out;
  for (const TextRun& r : ParseRichText(utf8, Color(), 1)) out += EncodeUtf8(r.text);
  return out;
}

}  // namespace engine
