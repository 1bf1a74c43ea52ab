// The 50 Hz pacing of the main loop.
#include "shell/pacer.h"

#include <time.h>

#include <cerrno>

// The last stretch spun instead of slept: wider than the scheduler's usual
// wake-up slack, narrow enough to cost little of a core.
static const long long spinMicros = 500;

long long pacer_now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

long long pacer_next(Pacer &pacer, long long now, long long period) {
    if (!pacer.started || now - pacer.deadline > 2 * period) {
        pacer.started = true;
        pacer.deadline = now;
    } else {
        pacer.deadline += period;
    }
    return pacer.deadline;
}

void pacer_waitUntil(long long deadline) {
    long long wake = deadline - spinMicros;
    if (wake > pacer_now()) {
        struct timespec t;
        t.tv_sec = (time_t)(wake / 1000000LL);
        t.tv_nsec = (long)(wake % 1000000LL) * 1000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
    while (pacer_now() < deadline) {
    }
}

long long misc_waitFrame(long long period) {
    static Pacer pacer;
    long long deadline = pacer_next(pacer, pacer_now(), period);
    pacer_waitUntil(deadline);
    return deadline;
}
