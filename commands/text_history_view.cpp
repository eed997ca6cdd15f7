/*
 * Shows the text history as a modal screen and returns when the player leaves it. Run borrows the
 * message layers, finds where the last page starts and then loops: PageShow builds the rows from
 * current_ on, the area list waits for input, and the event becomes a scroll, a voice replay or
 * the end, after which Leave puts the layers back. With a history window several rows are stacked
 * in one layer; without it each row is a page of its own, shown in the layers it came from. Layers
 * own the sprites and rows keep bare pointers to them, so rows must be released before their
 * layers are cleared. Sprite lists are changed under gScreenLock, the sound table is used under
 * gSoundLock.
 */
#include "commands/text_history_view.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "commands/area_commands.h"
#include "commands/area_list.h"
#include "commands/command_layers.h"
#include "commands/game_window_popup.h"
#include "commands/text_history_capture.h"
#include "commands/text_window_commands.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/sprite.h"
#include "script/area_definition.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// Windows virtual-key codes of the arrow keys. They are fixed here, while the other keys of the
// view come from the settings.
constexpr uint32_t kKeyUp = 38;
constexpr uint32_t kKeyDown = 40;
constexpr int32_t kReplayFadeMs = 100;

// The view's area numbers: what each input means.
enum HistoryEvent : int32_t {
  kHistoryClick = 0,
  kHistoryErase = 1,
  kHistoryPrevious = 2,
  kHistoryNext = 3,
  kHistoryWheelAway = 4,
  kHistoryWheelToward = 5,
  kHistoryExit = 6,
  kHistoryRightButton = 7,
  kHistoryPagePrevious = 8,
  kHistoryPageNext = 9,
  kHistoryHead = 10,
  kHistoryLast = 11,
  kHistoryIndicateBase = 12,
};

// Dereferenced without a test, so gAppSettings must exist before anything here is called.
AppSettings& Settings() { return *gAppSettings; }

bool GlyphKind(int32_t kind) {
  return kind == kSpriteTextGlyph || kind == kSpriteOriginalGlyph || kind == kSpriteGraphicGlyph;
}
// Wider than GlyphKind by the line marker, which belongs to the text but has no picture.
// LayersTakeOut uses this to tell text from pictures; RowFirstBuild needs the narrower test.
bool TextKind(uint32_t kind) { return GlyphKind(static_cast<int32_t>(kind)) || kind == kSpriteLineMarker; }

// The index found here is also the layer's bit in groupFlags. The count is capped at
// kTextWindowGroupMax so that a larger stored count cannot lead past the array; a number outside
// the group gives -1.
int32_t GroupIndexOf(int32_t number) {
  const AppSettings& s = Settings();
  const uint32_t count = std::min<uint32_t>(s.gTextWindowGroupCount, kTextWindowGroupMax);
  for (uint32_t i = 0; i < count; ++i)
    if (static_cast<int32_t>(s.gTextWindowGroup[i]) == number) return static_cast<int32_t>(i);
  return -1;
}

void RectUnite(WindowRect& rect, bool& empty, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The first rectangle replaces the start value instead of being joined to it. Otherwise the zero
  // rectangle would pull the corner to the origin: a first glyph at (40, 60) would give left 0 and
  // top 0.
  if (empty) {
    rect = {left, top, right, bottom};
    empty = false;
    return;
  }
  rect.left = std::min(rect.left, left);
  rect.top = std::min(rect.top, top);
  rect.right = std::max(rect.right, right);
  rect.bottom = std::max(rect.bottom, bottom);
}

// Makes the icon sprite of a sequence of the icon layer's image, unplaced and hidden.
Sprite* IconMake(GraphicLayer& target, GraphicLayer& iconLayer, int32_t sequence) {
  // A negative sequence stands for no icon. The sprite made below belongs to the target layer; the
  // caller gets a pointer it must not free.
  if (sequence < 0) return nullptr;
  auto sprite = std::make_unique<Sprite>();
  if (!SpriteSetImage(*sprite, &iconLayer.image, sequence, 0, 0, 0, 0)) return nullptr;
  return GraphicLayerSpriteAdd(target, std::move(sprite));
}

// The rectangle, both right ends, the icons and the voice area of a row whose
// sprites stand where they belong.
void RowMeasure(HistoryViewRow& row, int32_t pageY, HistoryBuildTarget& target) {
  const AppSettings& s = Settings();
  const int32_t margin = s.HistoryRowsMargin;
  bool empty = true;
  row.rect = {};
  row.firstLineRight = 0;
  row.lastRight = 0;
  GraphicLayer* t = target.layer;
  for (size_t i = 0; i < row.sprites.size(); ++i) {
    const Sprite* sprite = row.sprites[i];
    const TextHistoryItem& item = row.row->items[i];
    // Markers and glyphs that could not be made have no sprite and add nothing to the measures.
    if (sprite == nullptr) continue;
    const int32_t dy = row.lineOffsets[i];
    // The rectangle is relative to the row, without pageY or the origin of the text area, so its
    // height can be used to stack rows wherever they end up.
    RectUnite(row.rect, empty, item.x, item.y + dy, item.x + sprite->width, item.y + dy + sprite->height);
    if (dy == 0 && item.y == 0) row.firstLineRight = std::max(row.firstLineRight, sprite->x + sprite->width);
    row.lastRight = sprite->x + sprite->width;
    t = sprite->layer;
  }
  // The gap to the next row is part of the rectangle. Glyphs from 0 to 24 with a margin of 6 give
  // a bottom of 30, so the next row starts 30 lower; a row without any sprite is still as high as
  // the margin.
  row.rect.bottom += margin;
  if (row.voiceArea == nullptr) return;
  if (row.iconLayer != nullptr) t = row.iconLayer;
  if (t == nullptr) return;

  int32_t iconWidth = 0;
  for (Sprite* icon : {row.iconNormal, row.iconFocused}) {
    if (icon == nullptr) continue;
    // The placement is relative to the row; the text area's origin and pageY then move the icon to
    // its place in the layer. When both icons exist, the width of the focused one is kept for the
    // area.
    HistorySoundIconPlace(*icon, row.rect, row.firstLineRight, row.lastRight);
    icon->x += t->textArea.left;
    icon->y += t->textArea.top + pageY;
    iconWidth = icon->width;
  }
  const int32_t tx = static_cast<int32_t>(t->x);
  const int32_t ty = static_cast<int32_t>(t->y);
  const WindowRect& area = t->textArea;
  // Click areas are in window coordinates, so the layer's position is added. In a history window
  // the area is the row's own box, widened to the left by the icon and without the margin below:
  // layer x 100, text left 20, row left 0 and an icon of 16 give a left edge of 104. Without a
  // history window the row is the whole page, so the whole text area answers.
  if (target.historyWindow) {
    ClickAreaRectSet(*row.voiceArea, tx + area.left + row.rect.left - iconWidth, ty + area.top + pageY + row.rect.top,
                     tx + area.left + row.rect.right, ty + area.top + pageY + row.rect.bottom - margin);
  } else {
    ClickAreaRectSet(*row.voiceArea, tx + area.left - iconWidth, ty + area.top, tx + area.right, ty + area.bottom);
  }
}

// Makes the sprites of a row for the first time, then its voice area and icons, and measures the
// result. The caller holds the screen lock. Glyphs go through in stored order, with dy as the
// downward shift of the current block and x0 as the left edge of the current line.
void RowFirstBuild(HistoryViewRow& row, int32_t pageY, ScriptEngine& engine, HistoryBuildTarget& target,
                   int32_t areaNumber, bool visible) {
  row.built = 1;
  row.rect = {};
  const std::vector<TextHistoryItem>& items = row.row->items;
  // Both lists run parallel to the items, with null where an item has no sprite. Later moving and
  // measuring pair them by index, so entries must never be dropped.
  row.sprites.assign(items.size(), nullptr);
  row.lineOffsets.assign(items.size(), 0);
  const bool voices = !row.row->voiceNames.empty();
  const uint32_t colour = voices ? target.colourVoice : target.colour;

  GraphicLayer* t = target.layer;
  int32_t x0 = 0;
  int32_t dy = 0;
  // In a history window each line is moved to the left edge, starting with the first: glyphs at x
  // 30 and 54 take x0 = 30 and land at 0 and 24. Otherwise x0 stays 0 until a line marker comes,
  // so the first line keeps its indent.
  bool newLine = target.historyWindow;
  bool anyGlyph = false;
  int32_t previousLayer = 0;
  int32_t bottomSoFar = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const TextHistoryItem& item = items[i];
    if (item.kind == kSpriteLineMarker) {
      newLine = true;
      row.lineOffsets[i] = dy;
      continue;
    }
    if (!GlyphKind(item.kind)) continue;
    if (!anyGlyph || item.layer != previousLayer) {
      if (target.historyWindow) {
        // Texts from different layers had their own origins and would overlap in one window, so a
        // change of layer starts below what is placed so far. If the first layer's text reaches
        // down to 48, a glyph at y 0 of the next layer gets dy 48; for the very first glyph the
        // shift is 0.
        dy = bottomSoFar;
        newLine = true;
      } else {
        // The text goes back into the layer it was shown in, when that is
        // still a layer of the message window; else into the text window.
        const int32_t index = GroupIndexOf(item.layer);
        GraphicLayer* layer = index >= 0 ? CommandLayerFind(engine, item.layer) : nullptr;
        if (layer != nullptr) {
          // Tells PageShow which layers of the group hold text of this page and must be shown.
          target.groupFlags |= 1u << index;
          t = layer;
        } else {
          t = target.layer;
        }
      }
    }
    anyGlyph = true;
    previousLayer = item.layer;
    if (newLine) {
      x0 = item.x;
      newLine = false;
    }
    row.lineOffsets[i] = dy;
    const int32_t x = t->textArea.left - x0 + item.x;
    const int32_t y = t->textArea.top + pageY + dy + item.y;
    auto sprite = std::make_unique<Sprite>();
    bool made = false;
    if (item.kind == kSpriteTextGlyph) {
      const char text[3] = {item.character[0], item.character[1], '\0'};
      made = SpriteSetTextChar(*sprite, text, x, y, item.fontNumber, colour, -1, kSpriteDefaultColour,
                               kSpriteDefaultColour);
    } else if (item.kind == kSpriteOriginalGlyph) {
      made = SpriteSetOriginalGlyph(*sprite, item.fontNumber, x, y, colour, -1, kSpriteDefaultColour,
                                    kSpriteDefaultColour);
    } else {
      made = SpriteSetGraphicGlyph(*sprite, item.fontNumber, x, y);
    }
    // A glyph that cannot be made leaves its entry null and the rest of the row goes on.
    if (!made) continue;
    sprite->visible = visible ? 1 : 0;
    // Taken before the move below, after which the local pointer is empty.
    const int32_t bottom = item.y + dy + sprite->height;
    Sprite* stored = GraphicLayerSpriteAdd(*t, std::move(sprite));
    row.sprites[i] = stored;
    if (stored != nullptr) {
      bottomSoFar = std::max(bottomSoFar, bottom);
      if (visible) SpriteInvalidate(*stored);
    }
  }

  if (voices && target.areas != nullptr) {
    // Kept in the row because release removes the area from the list by this number.
    row.voiceAreaNumber = areaNumber;
    row.voiceArea = AreaListInsert(*target.areas, areaNumber);
    GraphicLayer* iconLayer = engine.historyVoiceIconSet == 1
                                  ? CommandLayerFind(engine, static_cast<int32_t>(engine.historyVoiceIcon0))
                                  : nullptr;
    // The icons stand in the layer of the row's last glyph.
    GraphicLayer* holder = t;
    for (Sprite* sprite : row.sprites)
      if (sprite != nullptr) holder = sprite->layer;
    // This is the layer that holds the icon sprites, not the one whose image they are cut from. It
    // is set even when no icons are defined, as RowMeasure then places the voice area by it.
    row.iconLayer = holder;
    if (iconLayer != nullptr && holder != nullptr) {
      row.iconNormal = IconMake(*holder, *iconLayer, static_cast<int32_t>(engine.historyVoiceIcon1));
      row.iconFocused = IconMake(*holder, *iconLayer, static_cast<int32_t>(engine.historyVoiceIcon2));
      // The area gets both icons as its normal and focused pictures, but the sprites stay owned by
      // the holder; HistoryViewRowRelease deletes them.
      row.voiceArea->spriteLayer = holder;
      row.voiceArea->sprites[kAreaNormal] = row.iconNormal;
      row.voiceArea->sprites[kAreaFocused] = row.iconFocused;
    }
  }
  RowMeasure(row, pageY, target);
}

}  // namespace

// Gives the icon a position relative to its row; RowMeasure adds the text area and the page
// offset. Types 0 to 2 stand at the left edge, 3 to 5 at the right edge, 6 after the first line, 7
// after the last glyph, and 8 to 10 one icon width left of the row. Other types leave just the
// offset from the settings.
void HistorySoundIconPlace(Sprite& sprite, const WindowRect& rowRect, int32_t firstLineRight, int32_t lastRight) {
  const AppSettings& s = Settings();
  const int32_t m = s.HistoryRowsMargin;
  const int32_t w = sprite.width;
  const int32_t h = sprite.height;
  const int32_t top = 0;
  // The margin inside the rectangle is taken off, so the icon is aligned to the text and not to
  // the gap. For a row from 0 to 54 with a margin of 6 and an icon 16 high, the centre is 48 / 2 -
  // 8 = 16 and the bottom 54 - 16 - 6 = 32.
  const int32_t centre = (rowRect.bottom - m - rowRect.top) / 2 - h / 2;
  const int32_t bottom = rowRect.bottom - h - m;
  int32_t x = 0;
  int32_t y = 0;
  switch (s.HistorySoundIconPositionType) {
    case 0: x = 0; y = top; break;
    case 1: x = 0; y = centre; break;
    case 2: x = 0; y = bottom; break;
    case 3: x = rowRect.right; y = top; break;
    case 4: x = rowRect.right; y = centre; break;
    case 5: x = rowRect.right; y = bottom; break;
    case 6: x = firstLineRight; y = top; break;
    case 7: x = lastRight; y = bottom; break;
    case 8: x = -w; y = top; break;
    case 9: x = -w; y = centre; break;
    case 10: x = -w; y = bottom; break;
    default: break;
  }
  sprite.x = s.HistorySoundIconPositionSet[0] + x;
  sprite.y = s.HistorySoundIconPositionSet[1] + y;
}

// Puts a row at pageY. The first call makes its sprites; while the row stays built, later calls
// just move them vertically, which lets rows shared by two pages survive a scroll. A row without
// data or a target without a layer is ignored.
void TextHistoryPageBuild(HistoryViewRow& row, int32_t pageY, ScriptEngine& engine, HistoryBuildTarget& target,
                          int32_t areaNumber, bool visible) {
  if (row.row == nullptr || target.layer == nullptr) return;
  std::lock_guard lock(gScreenLock);
  if (row.built == 0) {
    RowFirstBuild(row, pageY, engine, target, areaNumber, visible);
    return;
  }
  for (size_t i = 0; i < row.sprites.size(); ++i) {
    Sprite* sprite = row.sprites[i];
    if (sprite == nullptr || sprite->layer == nullptr) continue;
    // The same sum as in RowFirstBuild with the new pageY. The two must stay in step, or a row
    // would jump the first time it is moved.
    sprite->y = sprite->layer->textArea.top + pageY + row.lineOffsets[i] + row.row->items[i].y;
    sprite->visible = visible ? 1 : 0;
  }
  // Measured again because the icons and the voice area have to follow the row.
  RowMeasure(row, pageY, target);
}

// Decides which glyphs of a placed row are seen, and must run after TextHistoryPageBuild: PageShow
// builds history window rows hidden, and this call makes the fitting glyphs visible.
void HistoryRowClip(HistoryViewRow& row, const WindowRect& textArea, double layerY) {
  if (row.built == 0) return;
  std::lock_guard lock(gScreenLock);
  const int32_t b = textArea.bottom;
  bool anyHidden = false;
  for (Sprite* sprite : row.sprites) {
    if (sprite == nullptr) continue;
    // Both sides are in layer coordinates. With a text area ending at 300 and glyphs 24 high, one
    // at y 276 just fits and one at 277 is hidden.
    const bool below = sprite->y + sprite->height > b;
    sprite->visible = below ? 0 : 1;
    anyHidden = anyHidden || below;
  }
  // With this setting a row that does not fit completely is hidden as a whole instead of being cut
  // between its lines.
  if (Settings().HistoryStringVisibleCompleteOnly == 1 && anyHidden)
    for (Sprite* sprite : row.sprites)
      if (sprite != nullptr) sprite->visible = 0;
  if (row.voiceArea == nullptr) return;
  const Sprite* icon = row.iconFocused != nullptr ? row.iconFocused : row.iconNormal;
  // The voice of a row cannot be chosen when its icon would reach below the text area.
  if (icon != nullptr && icon->y + icon->height > b) row.voiceArea->disabled = 1;
  // The area is in window coordinates, so the layer's y is added before its bottom is cut to the
  // text area.
  row.voiceArea->bottom = std::min(row.voiceArea->bottom, static_cast<int32_t>(layerY) + b);
}

// Takes the row's sprites, icons and voice area away again and marks it unbuilt, so the next build
// starts afresh. Calling it for an unbuilt row does nothing, which lets callers release whole
// ranges without checking.
void HistoryViewRowRelease(HistoryViewRow& row, AreaList& areas) {
  if (row.built == 0) return;
  std::lock_guard lock(gScreenLock);
  row.built = 0;
  for (Sprite* sprite : row.sprites) {
    if (sprite == nullptr || sprite->layer == nullptr) continue;
    // Invalidated while the sprite still has its layer and place, so that the spot it leaves is
    // repainted.
    if (sprite->visible != 0) SpriteInvalidate(*sprite);
    GraphicLayerSpriteRemove(*sprite->layer, sprite);
  }
  row.sprites.clear();
  row.lineOffsets.clear();
  for (Sprite* icon : {row.iconNormal, row.iconFocused}) {
    // The layer is asked whether it still holds the icon before the pointer is used, as the icon
    // may already be gone.
    if (icon == nullptr || row.iconLayer == nullptr || !GraphicLayerSpriteContains(*row.iconLayer, icon)) continue;
    if (icon->visible != 0) SpriteInvalidate(*icon);
    GraphicLayerSpriteDelete(*row.iconLayer, icon);
  }
  row.iconNormal = row.iconFocused = nullptr;
  row.iconLayer = nullptr;
  if (row.voiceArea != nullptr) AreaListRemove(areas, row.voiceAreaNumber);
  row.voiceArea = nullptr;
}

namespace {

// A layer of the message window while the view borrows it.
struct SavedLayer {
  // The layer is remembered by number and not by pointer, so that LayersGiveBack can skip one that
  // no longer exists.
  int32_t number = 0;
  uint8_t visible = 0;
  // Owns the original sprites for as long as the view is open.
  std::array<std::unique_ptr<Sprite>, kLayerSpriteMax> slots;
  int32_t slotCount = 0;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  int32_t previousCursorX = 0;
  int32_t previousCursorY = 0;
  uint8_t historyCaptured = 0;
  uint8_t pageFull = 0;
};

// One viewing of the history, made for a single Run. Its members carry what the steps share: the
// position in the rows, the areas to wait on and the state to put back at the end.
class HistoryView {
 public:
  explicit HistoryView(ScriptEngine& engine) : engine_(engine), list_(gGameWindow) {
    list_.soundTable = &engine.soundChannels;
  }

  void Run();

 private:
  bool HistoryWindow() const { return engine_.historyWindowSet != 0; }
  void LayersTakeOut();
  void LayersGiveBack();
  void FirstOfLastPageFind();
  void AreasBuild();
  void AreasEnable();
  void PageShow();
  void VoiceReplay(int32_t k);
  void ReplayStop();
  void ScreenUpdate();
  void Leave();

  ScriptEngine& engine_;
  AreaList list_;
  AreaSpriteList stateSprites_;
  GraphicLayer* view_ = nullptr;  // L
  // Says where and how rows are built. PageShow clears groupFlags in it for each page without a
  // history window, and RowFirstBuild fills them.
  HistoryBuildTarget target_;
  std::vector<std::unique_ptr<SavedLayer>> saved_;
  // One entry per history row, each pointing into engine_.textHistory, so that history must not
  // change while the view is open.
  std::vector<HistoryViewRow> rows_;
  // Index of the last row, -1 with an empty history; loops up to it then do not run.
  int32_t last_ = -1;
  // The highest value current_ may keep after a scroll.
  int32_t firstOfLastPage_ = 0;
  int32_t current_ = 0;
  // The channel number of the voice being replayed, empty when there is none to clean up.
  std::optional<int32_t> replay_;
  // Kept so that AreasEnable can switch these controls at either end; each is tested for null
  // before use.
  ClickArea* previousArea_ = nullptr;
  ClickArea* nextArea_ = nullptr;
  ClickArea* headArea_ = nullptr;
  ClickArea* lastArea_ = nullptr;
  ClickArea* pagePreviousArea_ = nullptr;
  ClickArea* pageNextArea_ = nullptr;
  uint8_t saveMenu_ = 0;
  uintptr_t popup_ = 0;
  bool popupDetached_ = false;
};

void HistoryView::LayersTakeOut() {
  const AppSettings& s = Settings();
  std::vector<int32_t> numbers;
  const uint32_t count = std::min<uint32_t>(s.gTextWindowGroupCount, kTextWindowGroupMax);
  for (uint32_t i = 0; i < count; ++i) numbers.push_back(static_cast<int32_t>(s.gTextWindowGroup[i]));
  // Without a history window the text window itself is shown again as it
  // was, also when the group does not name it.
  if (!HistoryWindow() && GroupIndexOf(view_->number) < 0) numbers.push_back(view_->number);
  for (int32_t number : numbers) {
    GraphicLayer* layer = CommandLayerFind(engine_, number);
    if (layer == nullptr) continue;
    bool already = false;
    // A number may be listed twice. Taking the layer a second time would save its emptied, hidden
    // state, and giving that back last would wipe out the real text.
    for (const auto& kept : saved_) already = already || kept->number == number;
    if (already) continue;
    auto kept = std::make_unique<SavedLayer>();
    kept->number = number;
    kept->visible = layer->visible;
    {
      std::lock_guard lock(gScreenLock);
      kept->slots = std::move(layer->slots);
      kept->slotCount = layer->slotCount;
      // Moving the slots leaves them null, so the count must drop to 0 with them before the
      // picture copies are added.
      layer->slotCount = 0;
      // Pictures stay: copies of every sprite that is not text.
      for (int32_t i = 0; i < kept->slotCount; ++i) {
        const Sprite* sprite = kept->slots[static_cast<size_t>(i)].get();
        if (sprite == nullptr || TextKind(sprite->kind)) continue;
        auto copy = std::make_unique<Sprite>();
        SpriteCopy(*copy, *sprite);
        GraphicLayerSpriteAdd(*layer, std::move(copy));
      }
      kept->cursorX = layer->cursorX;
      kept->cursorY = layer->cursorY;
      kept->previousCursorX = layer->previousCursorX;
      kept->previousCursorY = layer->previousCursorY;
      kept->historyCaptured = layer->historyCaptured;
      kept->pageFull = layer->pageFull;
    }
    // Hidden for now; PageShow shows again those that carry text of the page.
    GraphicLayerShow(*layer, 0);
    saved_.push_back(std::move(kept));
  }
  // Comes after the loop because the view's layer may be among those just hidden. The clearing
  // removes text left in a history window that is not in the group and so was not emptied above.
  GraphicLayerShow(*view_, 1);
  GraphicLayerTextClear(*view_);
}

// Returns the saved sprites, visibility and text state to the layers. The rows must be released
// first: clearing the layers destroys the sprites that the rows point to.
void HistoryView::LayersGiveBack() {
  for (auto& kept : saved_) {
    GraphicLayer* layer = CommandLayerFind(engine_, kept->number);
    if (layer == nullptr) continue;
    GraphicLayerShow(*layer, kept->visible);
    std::lock_guard lock(gScreenLock);
    // Removes the picture copies made for the view; the originals come back with the slots.
    GraphicLayerSpritesClear(*layer);
    layer->slots = std::move(kept->slots);
    layer->slotCount = kept->slotCount;
    GraphicLayerInvalidate(*layer);
    layer->cursorX = kept->cursorX;
    layer->cursorY = kept->cursorY;
    layer->previousCursorX = kept->previousCursorX;
    layer->previousCursorY = kept->previousCursorY;
    layer->historyCaptured = kept->historyCaptured;
    layer->pageFull = kept->pageFull;
  }
  saved_.clear();
}

// Finds how far the player can scroll forward. Without a history window a page is one row, so it
// is the last row. Otherwise rows are built hidden from the end backwards to add up their real
// heights.
void HistoryView::FirstOfLastPageFind() {
  firstOfLastPage_ = std::max(last_, 0);
  if (!HistoryWindow() || last_ < 0) return;
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 1;
  const int32_t height = view_->textArea.bottom - view_->textArea.top;
  int64_t total = 0;
  for (int32_t k = last_; k >= 0; --k) {
    TextHistoryPageBuild(rows_[static_cast<size_t>(k)], 0, engine_, target_, kHistoryVoiceAreaBase + k, false);
    const WindowRect& rect = rows_[static_cast<size_t>(k)].rect;
    total += static_cast<int64_t>(rect.bottom) - rect.top;
    // The row that reaches the height is left out, also on an exact fit. With a height of 300 and
    // ten rows of 100, rows 9 and 8 sum to 200 and row 7 makes 300, so the last page starts at row
    // 8. If the last row alone fills the window, it is still the start.
    if (total >= height) break;
    firstOfLastPage_ = k;
  }
  // The rows were built at offset 0 just for measuring; releasing them also removes their voice
  // areas before the first page is shown.
  for (HistoryViewRow& row : rows_) HistoryViewRowRelease(row, list_);
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 0;
}

void HistoryView::AreasBuild() {
  const AppSettings& s = Settings();
  const std::array<AreaDefinition, kFixedAreaCount>& d = engine_.fixedAreas;
  // Without an exit control of the script's own, a click anywhere in the client area ends the
  // view. With one, this area is left out and the exit control has that role.
  if (d[kAreaHistoryExit].enabled == 0) {
    const int32_t width = gGameWindow != nullptr ? gGameWindow->clientWidth : s.gWindowWidth;
    const int32_t height = gGameWindow != nullptr ? gGameWindow->clientHeight : s.gWindowHeight;
    ClickAreaRectSet(*AreaListInsert(list_, kHistoryClick), 0, 0, width, height);
  }
  ClickAreaKeySet(*AreaListInsert(list_, kHistoryErase), s.gKeySpace);
  // Several areas may carry the same number: the left and up keys both report the previous row,
  // the right and down keys both the next one.
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryPrevious), s.gKeyLeft, 1);
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryNext), s.gKeyRight, 1);
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryPrevious), kKeyUp, 1);
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryNext), kKeyDown, 1);
  ClickAreaMouseSet(*AreaListInsert(list_, kHistoryWheelAway), kAreaWheelAway);
  ClickAreaMouseSet(*AreaListInsert(list_, kHistoryWheelToward), kAreaWheelToward);
  ClickArea* right = AreaListInsert(list_, kHistoryRightButton);
  ClickAreaMouseSet(*right, kAreaMouseRight);
  // The right button sounds like the right-click control the script defined.
  if (d[kAreaHistoryMouseR].enabled != 0) {
    const int32_t sound = d[kAreaHistoryMouseR].hitSound;
    Hold hold(gSoundLock);
    // The sound is taken over only when its channel exists at this moment; the table is looked at
    // under the sound lock.
    if (SoundChannelTableFind(engine_.soundChannels, sound) != nullptr) right->sounds[kAreaHitSound] = sound;
  }
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryPagePrevious), s.gKeyPageUp, 1);
  ClickAreaKeyHeldSet(*AreaListInsert(list_, kHistoryPageNext), s.gKeyPageDown, 1);
  // The disabled values passed below fit the opening position, the last page, where going forward
  // is not possible. AreasEnable corrects the backward controls when that page is also the first.
  auto create = [&](const AreaDefinition& definition, int32_t number, uint32_t disabled, bool hover = false) {
    return ClickAreaCreate(definition, number, 1, disabled, engine_, list_, stateSprites_, hover);
  };
  previousArea_ = create(d[kAreaHistoryPrev], kHistoryPrevious, 0);
  nextArea_ = create(d[kAreaHistoryNext], kHistoryNext, 1);
  headArea_ = create(d[kAreaHistoryHead], kHistoryHead, 0);
  lastArea_ = create(d[kAreaHistoryLast], kHistoryLast, 1);
  pagePreviousArea_ = create(d[kAreaHistoryPagePrev], kHistoryPagePrevious, 0);
  pageNextArea_ = create(d[kAreaHistoryPageNext], kHistoryPageNext, 1);
  create(d[kAreaHistoryExit], kHistoryExit, 0);
  int32_t position = 0;
  // The number counts the position among all script areas, including those skipped here. If just
  // the third one carries the flag, it gets 12 + 2 = 14, which still tells which definition it
  // came from.
  for (AreaDefinition* area = engine_.scriptAreas; area != nullptr; area = area->next, ++position) {
    if ((area->flags & kAreaFlagHistoryIndicate) == 0) continue;
    const bool hover = area->scriptName && area->scriptName->empty();
    create(*area, kHistoryIndicateBase + position, 0, hover);
  }
}

// Switches the controls to match current_: the backward ones are off at row 0 and, in a history
// window, the forward ones are off from firstOfLastPage_ on. It has to run after each change of
// current_.
void HistoryView::AreasEnable() {
  const uint32_t atHead = current_ == 0 ? 1 : 0;
  for (ClickArea* area : {previousArea_, headArea_, pagePreviousArea_})
    if (area != nullptr) area->disabled = atHead;
  if (HistoryWindow()) {
    const uint32_t atLast = current_ >= firstOfLastPage_ ? 1 : 0;
    for (ClickArea* area : {nextArea_, lastArea_, pageNextArea_})
      if (area != nullptr) area->disabled = atLast;
  }
}

void HistoryView::ScreenUpdate() {
  if (gGameWindow != nullptr) EngineWindowScreenUpdateLocked(*gGameWindow);
}

void HistoryView::PageShow() {
  // Drawing stays stopped while rows are released, moved and shown, so that no half-built page
  // reaches the screen.
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 1;
  for (int32_t k = 0; k < current_ && k <= last_; ++k) HistoryViewRowRelease(rows_[static_cast<size_t>(k)], list_);
  // Starts one before the page, so that when nothing is built the release further down covers
  // current_ and the rows after it.
  int32_t lastBuilt = current_ - 1;
  if (!HistoryWindow()) {
    target_.groupFlags = 0;
    if (current_ <= last_) {
      HistoryViewRow& row = rows_[static_cast<size_t>(current_)];
      // Rebuilt so that the group flags are those of this page.
      HistoryViewRowRelease(row, list_);
      TextHistoryPageBuild(row, 0, engine_, target_, kHistoryVoiceAreaBase + current_, true);
      lastBuilt = current_;
    }
  } else {
    const int32_t height = view_->textArea.bottom - view_->textArea.top;
    int32_t pageY = 0;
    // Stacks rows until the text area is full. With a height of 300 and rows of 120, the offsets
    // are 0, 120 and 240; the third row sticks out and HistoryRowClip hides what does not fit.
    for (int32_t k = current_; k <= last_ && pageY < height; ++k) {
      HistoryViewRow& row = rows_[static_cast<size_t>(k)];
      TextHistoryPageBuild(row, pageY, engine_, target_, kHistoryVoiceAreaBase + k, false);
      HistoryRowClip(row, view_->textArea, view_->y);
      pageY += row.rect.bottom - row.rect.top;
      lastBuilt = k;
    }
  }
  // Rows that were on the previous page but lie below this one are let go, together with their
  // voice areas.
  for (int32_t k = lastBuilt + 1; k <= last_; ++k) HistoryViewRowRelease(rows_[static_cast<size_t>(k)], list_);
  GraphicLayerInvalidate(*view_);

  if (!HistoryWindow()) {
    const AppSettings& s = Settings();
    const uint32_t count = std::min<uint32_t>(s.gTextWindowGroupCount, kTextWindowGroupMax);
    for (uint32_t i = 0; i < count; ++i) {
      GraphicLayer* layer = CommandLayerFind(engine_, static_cast<int32_t>(s.gTextWindowGroup[i]));
      // Shows a group layer only if its bit is set: with text in just the second of three layers
      // the flags are 2, so the first and third are hidden. The view's own layer is shown
      // afterwards whatever its bit says.
      if (layer != nullptr) GraphicLayerShow(*layer, (target_.groupFlags >> i) & 1u);
    }
    GraphicLayerShow(*view_, 1);
  }
  if (engine_.layerList != nullptr) {
    std::lock_guard lock(gScreenLock);
    DirtyRectAdd(*engine_.layerList, 0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight);
  }
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 0;
  ScreenUpdate();
}

// Fades out the replayed voice, waits for it and deletes its channel; does nothing when no replay
// is noted.
void HistoryView::ReplayStop() {
  if (!replay_) return;
  SoundObject* sound = nullptr;
  {
    Hold hold(gSoundLock);
    sound = SoundChannelTableFind(engine_.soundChannels, *replay_);
  }
  // The fade is waited for without the sound lock.
  if (sound != nullptr) sound->StopToFade(kReplayFadeMs);
  {
    Hold hold(gSoundLock);
    // Looked up again, because the channel may have been deleted while the lock was free during
    // the fade.
    if (SoundChannelTableFind(engine_.soundChannels, *replay_) != nullptr)
      SoundChannelTableDelete(engine_.soundChannels, *replay_);
  }
  replay_.reset();
}

void HistoryView::VoiceReplay(int32_t k) {
  // Done before the sound lock is taken, since it waits for the old voice to fade.
  ReplayStop();
  const AppSettings& s = Settings();
  SoundChannelTable& table = engine_.soundChannels;
  Hold hold(gSoundLock);
  if (s.gVoicesKeptOnKey == 0) {
    for (SoundObject* sound = table.head; sound != nullptr; sound = sound->next) {
      // Loops, sounds whose group fails the auto mode check and sounds not playing once are left
      // alone, so music goes on under the replay.
      if (sound->loop || !SoundGroupAutoModeCheck(table, sound->id) || sound->GetStatus() != kSoundPlayingOnce)
        continue;
      // The change is a hundredth of the sound's own volume, so it scales with loudness: volume 80
      // gives -0.8.
      SoundFadeStart(*sound, 0, -static_cast<double>(sound->volume) * 0.01, true, false);
    }
  }
  // A number fixed in the settings comes first. Otherwise it is one more than the id of the
  // table's tail, so 38 after a tail of 37, or 0 in an empty table.
  const int32_t number = s.gHistorySoundNumbers[0] == 1 ? static_cast<int32_t>(s.gHistorySoundNumbers[1])
                         : table.tail != nullptr   ? table.tail->id + 1
                                                   : 0;
  // A script sound of that number gives way to the replay.
  if (SoundChannelTableFind(table, number) != nullptr) SoundChannelTableDelete(table, number);
  SoundObject* sound = SoundChannelTableCreate(table, number);
  if (sound == nullptr) return;
  // Noted before loading, so that ReplayStop also removes the channel when the load fails or there
  // are no names.
  replay_ = number;
  const std::string& names = rows_[static_cast<size_t>(k)].row->voiceNames;
  if (names.empty()) return;
  if (sound->Load(names)) sound->Play(false);
}

// Undoes what the view did to layers and sounds. Its order matters: the state sprites and the rows
// go while their layers still hold them, and only then do the layers get their saved sprites back.
void HistoryView::Leave() {
  // Uses up the Enter key and the left click, so that the press that closed the view is not read
  // again by the script.
  ScriptInputAcknowledge(ScriptInput::kEnter);
  ScriptInputAcknowledge(ScriptInput::kMouseLeft);
  ReplayStop();
  AreaSpriteListRemoveAll(stateSprites_);
  for (HistoryViewRow& row : rows_) HistoryViewRowRelease(row, list_);
  LayersGiveBack();
  if (HistoryWindow()) GraphicLayerShow(*view_, 0);
  ScreenUpdate();
}

void HistoryView::Run() {
  AppSettings& s = Settings();
  // Returns before anything is changed, so nothing has to be restored. A history window is opened
  // even when it has no rows to show.
  if (!HistoryWindow() && TextHistoryRowCount(engine_) == 0) return;
  saveMenu_ = s.gSaveMenuEnabled.load();
  // From here on each path must reach the end of the method, where the save menu state and the
  // popup menu are put back.
  s.gSaveMenuEnabled = 0;
  popup_ = GameWindowPopupMenuGet();
  // Remembered separately so that the popup is put back only if it was really taken off.
  popupDetached_ = s.PopmenuDisableHistoryMode == 1 && popup_ != 0;
  if (popupDetached_) GameWindowPopupMenuSet(0);

  if (!engine_.historyTextColorSet) {
    target_.colour = kHistoryColourDefault;
    target_.colourVoice = kHistoryColourVoiceDefault;
  } else {
    target_.colour = engine_.historyTextColor[0];
    target_.colourVoice = engine_.historyTextColor[1];
  }
  view_ = HistoryWindow() ? CommandLayerFind(engine_, static_cast<int32_t>(engine_.historyWindow))
                          : engine_.textWindowLayer;
  if (view_ != nullptr && gGameWindow != nullptr) {
    target_.layer = view_;
    target_.historyWindow = HistoryWindow();
    target_.areas = &list_;
    // The layers have to be emptied before rows are built, because the rows are built into the
    // same layers.
    LayersTakeOut();

    const int32_t count = TextHistoryRowCount(engine_);
    // Sized once. TextHistoryRowIndex turns the row count k of the view into the place where that
    // row is stored.
    rows_.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
      rows_[static_cast<size_t>(k)].row = &engine_.textHistory[static_cast<size_t>(TextHistoryRowIndex(engine_, k))];
    last_ = count - 1;
    FirstOfLastPageFind();
    current_ = firstOfLastPage_;
    AreasBuild();
    AreasEnable();

    // Rows still to scroll, negative towards the head. An event sets it and the next turn of the
    // loop works it off, so all kinds of scrolling share the same checks at the ends.
    int64_t pending = 0;
    bool leave = false;
    while (!leave) {
      while (pending != 0) {
        const int32_t step = pending < 0 ? -1 : 1;
        pending -= step;
        current_ += step;
        // Tested before the clamp, since that would hide the step past the end. With this setting,
        // scrolling forward from the last page leaves the view.
        if (s.gHistoryExitToNext == 1 && current_ > firstOfLastPage_) {
          leave = true;
          break;
        }
        // From row 5 with the last page at 8, a scroll of 5 goes to 6, 7 and 8; the step to 9 is
        // held at 8 and the remaining one is dropped.
        const int32_t held = std::clamp(current_, 0, firstOfLastPage_);
        if (held != current_) pending = 0;  // at an end: the rest of the scroll goes nowhere
        current_ = held;
        AreasEnable();
      }
      if (leave) break;
      PageShow();

      // PageShow may have removed the areas these point to, so nothing from the previous page is
      // carried over into the next wait.
      list_.focus = nullptr;
      list_.hit = nullptr;
      list_.closed = 0;
      list_.dropFocusOffAreas = 1;
      list_.quietFirstFocus = 1;
      AreaListFocusUpdate(list_);
      const int32_t event = AreaListWaitForever(list_);
      // A closed list or a request to load or restart ends the view at once, whatever the event
      // says; Leave still runs after the break.
      if (list_.closed != 0 || s.gLoadRequest == 1 || s.gRestartRequest == 1) break;
      const int64_t page = HistoryWindow() ? static_cast<int64_t>(engine_.historyPageSize) : 1;
      switch (event) {
        case kHistoryErase:
          // The erase key works on the text window while that is visible; when it is missing or
          // hidden, the key leaves the view instead.
          if (engine_.textWindowLayer == nullptr || engine_.textWindowLayer->visible == 0) {
            leave = true;
            break;
          }
          TextWindowErase(engine_);
          break;
        case kHistoryPrevious:
        case kHistoryWheelAway:
          pending = -1;
          break;
        case kHistoryNext:
        case kHistoryWheelToward:
          pending = 1;
          break;
        case kHistoryPagePrevious:
          pending = -page;
          break;
        case kHistoryPageNext:
          pending = page;
          break;
        case kHistoryHead:
          // Exactly the distance to row 0, as the case for the last page takes the distance to
          // firstOfLastPage_; at the goal already, the scroll is 0.
          pending = -current_;
          break;
        case kHistoryLast:
          pending = firstOfLastPage_ - current_;
          break;
        default:
          // Voice areas are numbered from kHistoryVoiceAreaBase by row, so the difference is the
          // row to replay. After the replay starts, the same page is shown again and the wait goes
          // on.
          if (event >= kHistoryVoiceAreaBase && event - kHistoryVoiceAreaBase <= last_) {
            VoiceReplay(event - kHistoryVoiceAreaBase);
          } else {
            leave = true;  // a click, the exit and right buttons, the window's end, anything else
          }
          break;
      }
    }
    Leave();
  } else {
    LayersGiveBack();
  }
  if (popupDetached_) GameWindowPopupMenuSet(popup_);
  s.gSaveMenuEnabled = saveMenu_;
  AreaListClear(list_);
}

}  // namespace

// Blocks the calling script until the view is left; the view object and its state end with this
// call.
void TextHistoryView(ScriptEngine& engine) {
  HistoryView view(engine);
  view.Run();
}
