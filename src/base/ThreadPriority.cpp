#include "base/ThreadPriority.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace orvenda {

bool raise_voice_thread_priority() {
#if defined(__linux__)
    // Low in the real-time range: ahead of every ordinary thread, behind the sound server's own.
    sched_param param{};
    param.sched_priority = 5;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
#else
    return false;
#endif
}

}  // namespace orvenda
