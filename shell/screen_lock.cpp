#include "shell/screen_lock.h"

std::recursive_mutex gScreenLock;
