/*
 * Plays a text script of timed key, mouse, wheel, close and screenshot actions into the window
 * last shown, as Qt events. ScriptedInputStart parses the whole text into gEvents and starts a
 * timer; each Tick then passes the events that are due to Inject, in order. The script's clock
 * starts at the first tick that finds a visible window, not at the start call. All state is in
 * globals without a lock, so the calls belong on the thread whose event loop runs the timer.
 */
#include "platform/window/scripted_input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/window/key_map.h"
#include "platform/window/window_private.h"

namespace {

enum class Action { kKeyDown, kKeyUp, kMove, kButtonDown, kButtonUp, kWheel, kClose, kScreenshot };

// One record serves all actions, and fields an action does not use keep their defaults. The
// default button is what makes a click without a button name a left click.
struct ScriptEvent {
  int64_t timeMs = 0;
  Action action = Action::kMove;
  uint32_t vk = 0;
  int32_t x = 0, y = 0, delta = 0;
  Qt::MouseButton button = Qt::LeftButton;
};

struct NamedKey {
  const char* name;
  uint32_t vk;
};
// Names must match exactly, including case. "Alt" gives VK_MENU, while "Menu" gives VK_APPS.
constexpr NamedKey kKeyNames[] = {
    {"Return", VK_RETURN}, {"Space", VK_SPACE},   {"Escape", VK_ESCAPE}, {"Control", VK_CONTROL},
    {"Shift", VK_SHIFT},   {"Alt", VK_MENU},      {"Left", VK_LEFT},     {"Right", VK_RIGHT},
    {"Up", VK_UP},         {"Down", VK_DOWN},     {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},
    {"Home", VK_HOME},     {"End", VK_END},       {"Tab", VK_TAB},       {"Back", VK_BACK},
    {"Menu", VK_APPS},
};

std::vector<ScriptEvent> gEvents;
size_t gNext = 0;
QTimer* gTimer = nullptr;
void (*gScreenshotHandler)() = nullptr;
QElapsedTimer gClock;
bool gClockStarted = false;
// Modifiers and buttons held by earlier events of the script. They are carried into later events,
// so a Control press also affects the clicks that follow until its release.
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;

// The forms are tried in a fixed order: names, F1 to F12, a single letter or digit, then a number
// from 1 to 255. So "7" is the digit key (0x37), and key code 7 has to be written "0x7" or "07";
// "F" alone is the letter.
bool KeyParse(const std::string& word, uint32_t& vk) {
  for (const NamedKey& key : kKeyNames)
    if (word == key.name) return vk = key.vk, true;
  if (word.size() >= 2 && word[0] == 'F' && std::isdigit(static_cast<unsigned char>(word[1]))) {
    const int n = std::atoi(word.c_str() + 1);
    if (n >= 1 && n <= 12) return vk = VK_F1 + static_cast<uint32_t>(n - 1), true;
  }
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0])))
    return vk = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(word[0]))), true;
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || value == 0 || value > 255) return false;
  vk = static_cast<uint32_t>(value);
  return true;
}

bool ButtonParse(const std::string& word, Qt::MouseButton& button) {
  if (word == "left") return button = Qt::LeftButton, true;
  if (word == "right") return button = Qt::RightButton, true;
  if (word == "middle") return button = Qt::MiddleButton, true;
  return false;
}

// Stops at the first bad line and reports it by number; blank lines and those starting with '#'
// are skipped but counted. Events parsed before the error remain in the vector, so the caller must
// discard it on failure.
bool Parse(const std::string& text, std::vector<ScriptEvent>& events, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  int64_t last = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string timeWord, action;
    if (!(words >> timeWord) || timeWord[0] == '#') continue;
    ScriptEvent event;
    char* end = nullptr;
    event.timeMs = std::strtoll(timeWord.c_str(), &end, 10);
    // Times may repeat but not go back, and as last starts at 0 a negative time fails. Tick relies
    // on this order, since it stops at the first event that is not yet due.
    bool ok = *end == '\0' && event.timeMs >= last && (words >> action);
    std::string a, b;
    if (ok && action == "key") {
      ok = static_cast<bool>(words >> a >> b) && KeyParse(b, event.vk);
      if (ok && a == "press") {
        event.action = Action::kKeyDown;
        // A press becomes two events with the same time: the key-down is added here and the key-up
        // by the common push_back at the end of the loop. A click is split the same way.
        events.push_back(event);
        event.action = Action::kKeyUp;
      } else {
        ok = ok && (a == "down" || a == "up");
        event.action = a == "down" ? Action::kKeyDown : Action::kKeyUp;
      }
    } else if (ok && action == "move") {
      event.action = Action::kMove;
      ok = static_cast<bool>(words >> event.x >> event.y);
    } else if (ok && (action == "down" || action == "up" || action == "click")) {
      ok = static_cast<bool>(words >> event.x >> event.y);
      if (ok && (words >> a)) ok = ButtonParse(a, event.button);
      else if (action != "click") ok = false;
      event.action = action == "up" ? Action::kButtonUp : Action::kButtonDown;
      if (ok && action == "click") {
        events.push_back(event);
        event.action = Action::kButtonUp;
      }
    } else if (ok && action == "wheel") {
      event.action = Action::kWheel;
      ok = static_cast<bool>(words >> event.x >> event.y >> event.delta);
    } else if (ok && action == "close") {
      event.action = Action::kClose;
    } else if (ok && action == "screenshot") {
      event.action = Action::kScreenshot;
    } else {
      ok = false;
    }
    if (!ok) {
      if (error) *error = "input script line " + std::to_string(number) + ": " + line;
      return false;
    }
    last = event.timeMs;
    events.push_back(event);
  }
  return true;
}

Qt::KeyboardModifier ModifierOf(uint32_t vk) {
  switch (vk) {
    case VK_SHIFT: return Qt::ShiftModifier;
    case VK_CONTROL: return Qt::ControlModifier;
    case VK_MENU: return Qt::AltModifier;
    default: return Qt::NoModifier;
  }
}

// The text a key event carries: 'A' (0x41) gives "a" and VK_NUMPAD0 + 3 gives "3". Keys not listed
// give an empty string.
QString TextOf(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return QString(QChar(static_cast<char16_t>(vk - 'A' + 'a')));
  if (vk >= '0' && vk <= '9') return QString(QChar(static_cast<char16_t>(vk)));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return QString(QChar(static_cast<char16_t>('0' + vk - VK_NUMPAD0)));
  switch (vk) {
    case VK_RETURN: return "\r";
    case VK_SPACE: return " ";
    case VK_ESCAPE: return "\x1b";
    case VK_TAB: return "\t";
    case VK_BACK: return "\b";
    default: return QString();
  }
}

void Inject(const ScriptEvent& event, WindowWidget* widget) {
  switch (event.action) {
    case Action::kKeyDown:
    case Action::kKeyUp: {
      const bool down = event.action == Action::kKeyDown;
      bool keypad = false;
      const int key = ToolkitKeyFromVirtualKey(event.vk, keypad);
      // A modifier is added before its press event is built and removed only after its release
      // event is built, so both events carry it. While Control or Alt is held, keys carry no text.
      if (down) gModifiers |= ModifierOf(event.vk);
      Qt::KeyboardModifiers modifiers = gModifiers | (keypad ? Qt::KeypadModifier : Qt::NoModifier);
      QKeyEvent keyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, 0, 0, 0,
                         (gModifiers & (Qt::ControlModifier | Qt::AltModifier)) ? QString() : TextOf(event.vk));
      if (!down) gModifiers &= ~ModifierOf(event.vk);
      QApplication::sendEvent(widget, &keyEvent);
      return;
    }
    case Action::kClose: {
      widget->close();
      return;
    }
    case Action::kScreenshot: {
      if (gScreenshotHandler) gScreenshotHandler();
      return;
    }
    default:
      break;
  }
  // The global position is computed from the local one, so the two agree wherever the window
  // stands on the screen.
  const QPoint local = widget->FromClient(QPoint(event.x, event.y));
  const QPointF global(widget->mapToGlobal(local));
  if (event.action == Action::kWheel) {
    // The script's delta is passed as the vertical angle delta, where 120 is one notch of a usual
    // wheel; the pixel delta stays empty.
    QWheelEvent wheel(QPointF(local), global, QPoint(), QPoint(0, event.delta), gButtons, gModifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return;
  }
  // A move keeps these values: no button of its own, but the held ones in gButtons, which makes it
  // a drag. gButtons is updated before the event is built, so a press includes its own button and
  // a release no longer does, as Qt defines buttons().
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  if (event.action == Action::kButtonDown) {
    type = QEvent::MouseButtonPress;
    button = event.button;
    gButtons |= button;
  } else if (event.action == Action::kButtonUp) {
    type = QEvent::MouseButtonRelease;
    button = event.button;
    gButtons &= ~button;
  }
  QMouseEvent mouse(type, QPointF(local), global, button, gButtons, gModifiers);
  QApplication::sendEvent(widget, &mouse);
}

void Tick() {
  const WindowHandle target = WindowLastShown();
  auto* widget = static_cast<WindowWidget*>(static_cast<QWidget*>(WindowToolkitObject(target)));
  if (!widget || !widget->isVisible()) return;  // wait for the game window
  if (!gClockStarted) {
    gClock.start();
    gClockStarted = true;
  }
  // The clock runs on while the window is hidden, so events that fell due meanwhile are all sent
  // in the first tick that sees it again.
  const int64_t now = gClock.elapsed();
  while (gNext < gEvents.size() && gEvents[gNext].timeMs <= now) {
    // The event is copied and gNext advanced before the injection, because a handler may run a
    // nested event loop in which Tick is called again. That call then goes on with the next event
    // instead of repeating this one.
    const ScriptEvent event = gEvents[gNext++];
    Inject(event, widget);
    // The event may have closed the window.
    if (!WindowExists(target)) break;
  }
  if (gNext >= gEvents.size() && gTimer) gTimer->stop();
}

}  // namespace

bool ScriptedInputStart(const std::string& text, std::string* error) {
  // Parsing into a local vector leaves a script that is already running untouched when the new
  // text is bad.
  std::vector<ScriptEvent> events;
  if (!Parse(text, events, error)) return false;
  gEvents = std::move(events);
  gNext = 0;
  gClockStarted = false;
  gModifiers = Qt::NoModifier;
  gButtons = Qt::NoButton;
  // The timer is created once and reused by later scripts; a second connection would call Tick
  // twice per timeout.
  if (!gTimer) {
    gTimer = new QTimer;
    QObject::connect(gTimer, &QTimer::timeout, [] { Tick(); });
  }
  gTimer->start(5);
  return true;
}

bool ScriptedInputStartFromEnvironment(std::string* error) {
  const char* path = std::getenv(kInputScriptVariable);
  // An unset or empty variable counts as success and starts nothing.
  if (!path || !*path) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot read ") + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ScriptedInputStart(text.str(), error);
}

// Also true before a script was started, and already true while the last event is being handled,
// since gNext moves first.
bool ScriptedInputFinished() { return gNext >= gEvents.size(); }

// With a null handler, screenshot events are used up without effect.
void ScriptedInputScreenshotHandlerSet(void (*handler)()) { gScreenshotHandler = handler; }
