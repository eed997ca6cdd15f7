/*
 * Turns a face name and weight into a font file through fontconfig, and lists the families that
 * cover Japanese. A request is cut at its first NUL, converted to UTF-8, swapped for its alias if
 * it has one, and looked up in a cache; only a miss runs a fontconfig match. One mutex guards both
 * the cache and the configuration, so the helpers that touch either expect their caller to hold
 * it.
 */
#include "platform/fonts/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/system/codepage.h"

namespace {

struct Alias {
  const char* windowsFace;
  const char* family;
};

// The Windows faces by both their Japanese and their English names.
constexpr Alias kAliases[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"},  // ＭＳ ゴシック
    {"MS Gothic", "IPAGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     "IPAPGothic"},  // ＭＳ Ｐゴシック
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "IPAMincho"},  // ＭＳ 明朝
    {"MS Mincho", "IPAMincho"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"},  // ＭＳ Ｐ明朝
    {"MS PMincho", "IPAPMincho"},
};

// Folds A to Z only, so "ms gothic" equals "MS Gothic", while the bytes of multi-byte UTF-8
// characters must match exactly.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The font configuration is loaded once and asked under one lock.
std::mutex gConfigLock;
// Keyed by the family after aliasing and the fontconfig weight. Failed matches are kept as
// nullopt, and entries are never dropped, so a font installed later is not seen for a key already
// asked.
std::map<std::pair<std::string, int32_t>, std::optional<FontFaceFile>> gResolved;

// The first call loads the configuration; a null result is kept as well and not tried again.
FcConfig* Config() {
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

// The system's weight scale (100..900) to the configuration's; 0 is normal.
int WeightToConfig(int32_t weight) {
  // Zero and negative weights become 400, and the clamp below holds the rest to 1..1000; 700, for
  // example, gives FC_WEIGHT_BOLD.
  if (weight <= 0) weight = 400;
  return FcWeightFromOpenType(std::clamp(weight, 1, 1000));
}

// Asks fontconfig for the nearest face, so an unknown or empty family can still give a result. The
// caller holds gConfigLock.
std::optional<FontFaceFile> Match(const std::string& familyUtf8, int32_t weight) {
  FcConfig* config = Config();
  if (!config) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  if (!familyUtf8.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // The pattern keeps its own copy of the language set, so ours is freed here.
  FcLangSetDestroy(langs);
  FcPatternAddInteger(pattern, FC_WEIGHT, WeightToConfig(weight));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been applied to the pattern first.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<FontFaceFile> found;
  FcChar8* file = nullptr;
  FcBool outline = FcFalse;
  // The match is only the nearest one, so a face that says it is not outline is turned down here;
  // one that does not say is accepted.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
      (FcPatternGetBool(match, FC_OUTLINE, 0, &outline) != FcResultMatch || outline)) {
    FontFaceFile face;
    face.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      face.family = reinterpret_cast<const char*>(family);
    // The configuration marks a face it would embolden itself: that face
    // has no bold of its own, whatever weight it is then given.
    int faceWeight = FC_WEIGHT_REGULAR;
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &faceWeight) == FcResultMatch)
      face.bold = !embolden && faceWeight >= FC_WEIGHT_DEMIBOLD;
    found = face;
  }
  // The strings read above point into the match, so it is destroyed only after they have been
  // copied.
  FcPatternDestroy(match);
  return found;
}

}  // namespace

std::optional<std::string> FontFaceAlias(std::string_view faceUtf8) {
  for (const Alias& alias : kAliases)
    if (EqualsAsciiNoCase(faceUtf8, alias.windowsFace)) return std::string(alias.family);
  return std::nullopt;
}

std::optional<FontFaceFile> FontFaceResolve(std::string_view faceCp932, int32_t weight) {
  const size_t end = faceCp932.find('\0');
  if (end != std::string_view::npos) faceCp932 = faceCp932.substr(0, end);
  std::string family = Cp932ToUtf8Lossy(faceCp932);
  if (std::optional<std::string> alias = FontFaceAlias(family)) family = *alias;
  std::lock_guard lock(gConfigLock);
  // Weights that convert to the same value share an entry: 0 and 400 are one key.
  const auto key = std::make_pair(family, WeightToConfig(weight));
  auto it = gResolved.find(key);
  if (it == gResolved.end()) it = gResolved.emplace(key, Match(family, weight)).first;
  return it->second;
}

std::vector<std::string> FontFamiliesJapanese() {
  std::vector<std::string> names;
  std::lock_guard lock(gConfigLock);
  FcConfig* config = Config();
  if (!config) return names;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return names;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    // Only the first family name of a face is taken, even if it carries several.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  FcFontSetDestroy(set);
  // Faces of one family each add its name; unique removes only neighbours, so the sort must come
  // first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
