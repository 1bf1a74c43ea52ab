// The 50 Hz pacing of the main loop.
#include "platform/pacer.h"

#include <time.h>

#include <cerrno>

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
    // Asleep to the deadline itself: the scheduler's wake-up slack (tens of
    // microseconds) is far below what a frame can tell, and spinning through
    // it cost a busy core every frame.
    if (deadline <= pacer_now()) return;
    struct timespec t;
    t.tv_sec = (time_t)(deadline / 1000000LL);
    t.tv_nsec = (long)(deadline % 1000000LL) * 1000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

long long misc_waitFrame(long long period) {
    static Pacer pacer;
    long long deadline = pacer_next(pacer, pacer_now(), period);
    pacer_waitUntil(deadline);
    return deadline;
}
