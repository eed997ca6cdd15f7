/*
 * Maps priority levels to nice values and back for a thread given by its kernel id.
 */
#include "platform/system/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

int NiceOf(int priority) {
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  if (priority <= THREAD_PRIORITY_LOWEST) return 10;
  // A higher nice value means less processor time: level -1 becomes 5 and level 1 becomes -5.
  return -priority * 5;
}

}  // namespace

uint32_t ThreadIdCurrent() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool ThreadPrioritySet(uint32_t threadId, int priority) {
  // The kernel would take 0 as the calling thread.
  if (threadId == 0) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceOf(priority)) == 0;
}

int ThreadPriorityGet(uint32_t threadId) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
  if (nice >= 10) return THREAD_PRIORITY_LOWEST;
  if (nice <= -20) return THREAD_PRIORITY_TIME_CRITICAL;
  return -nice / 5;
}
