// The play-mode and setting commands: skip, already-read skip and auto mode
// (set, reset, check, and what an Enter press or left click cancels), the
// frame's skip kind and sub-menu permission, the menus' save and load
// permission, the text and auto speeds, the transition mode and skip, full
// screen and the no-wait mode for text already read.
#pragma once

void PlayModeCommandsRegister();
