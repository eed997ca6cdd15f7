// The system commands: the window caption and icon, the save, load and font
// popup menus, confirmation boxes, the script-state word, writing the two
// stores, the index text of save files, copying files out of the archives,
// testing for files, the debug and exclusive checks, the local date and
// time, and the play time.
#pragma once

// Registers the handlers of those commands.
void SystemCommandsRegister();
