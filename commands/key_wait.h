// The key wait: the pause at the end of a message where the story waits for
// the player, and the hub of the player's controls while text is shown (the
// play modes, erasing the message window, the history view, the sub menu on
// the right button and the script areas). Run by the key-wait commands and
// by the text output when a page is full. Game thread only.
#pragma once

#include <cstdint>

struct ScriptEngine;

// Area numbers of the key wait: what each input means.
enum KeyWaitEvent : int32_t {
  kKeyWaitClick = 0,
  kKeyWaitErase = 1,
  kKeyWaitHistory = 2,
  kKeyWaitHistoryUp = 3,
  kKeyWaitWheelAway = 4,
  kKeyWaitWheelTowards = 5,
  kKeyWaitSkip = 6,
  kKeyWaitAlreadySkip = 7,
  kKeyWaitAuto = 8,
  kKeyWaitSubMenu = 9,
  kKeyWaitCtrl = 10,
  kKeyWaitPageUp = 11,
  kKeyWaitScriptAreaBase = 12,
};

// Where a pushed sub menu or script area starts: the snapshot save.
constexpr char kKeyWaitSnapshotName[] = "savedata.---";

// The key wait; the arguments of the calling command play no part.
void KeyWaitRun(ScriptEngine& engine);

void KeyWaitCommandsRegister();
