// The main loop's frame pacer: frames start on absolute deadlines of a
// monotonic microsecond clock.
#pragma once

struct Pacer {
    long long deadline;  // microseconds of pacer_now() of the last frame start
    bool started;
};

// Microseconds of the monotonic clock (never set back, no wall-clock jumps).
long long pacer_now();
// The next frame's deadline, `period` microseconds after the last one: a
// frame that ran a little long is made up by the next wait, so the frames
// keep the clock over any run. Only a loop that has fallen more than a
// whole period behind (a load, a stopped process) starts again from now
// instead of racing through the missed frames. The first call gives now.
long long pacer_next(Pacer &pacer, long long now, long long period);
// Sleeps until `deadline` (on the monotonic clock, absolute: a wake-up
// that comes late does not delay the next deadline).
void pacer_waitUntil(long long deadline);
// The main loop's wait: until the next deadline `period` microseconds on;
// returns that deadline.
long long misc_waitFrame(long long period);
