/*
 * Defines the one shared mutex, which is not recursive: a thread holding it must not lock it
 * again.
 */
#include "shell/global_data_lock.h"

std::mutex gGlobalDataLock;
