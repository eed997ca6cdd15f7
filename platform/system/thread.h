// Stands in for the system's thread ids and priorities. Priorities are the
// system's levels; lowering works for any user, raising needs privileges and
// is then best effort.
#pragma once

#include <cstdint>

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The kernel's id of the calling thread (never 0).
uint32_t ThreadIdCurrent();
// Sets the scheduling priority of a thread by id; false when refused.
bool ThreadPrioritySet(uint32_t threadId, int priority);
int ThreadPriorityGet(uint32_t threadId);
