// Measuring aid: preloaded into the game (LD_PRELOAD), it writes one line per
// frame start, the first event poll after a buffer swap, with the monotonic
// clock in microseconds, and the wall clock of the first swap (the first
// drawn frame). Works with either SDL generation: it wraps the calls the
// game makes, whatever library answers them.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int out = -1;
static int swapped = 1;  // the first poll is a frame start too
static int firstSwap = 1;

static long long micros(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static void put(const char *what, long long value) {
    if (out < 0) {
        const char *path = getenv("TW_PROBE_OUT");
        if (!path) return;
        out = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out < 0) return;
    }
    char line[64];
    int n = snprintf(line, sizeof line, "%s %lld\n", what, value);
    if (write(out, line, (size_t)n) != n) return;
}

int SDL_PollEvent(void *event) {
    static int (*real)(void *);
    if (!real) real = (int (*)(void *))dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (swapped) {
        swapped = 0;
        put("frame", micros(CLOCK_MONOTONIC));
    }
    return real(event);
}

static void swapDone(void) {
    swapped = 1;
    if (firstSwap) {
        firstSwap = 0;
        put("firstswap_realtime", micros(CLOCK_REALTIME));
    }
}

void SDL_GL_SwapBuffers(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    real();
    swapDone();
}

void SDL_GL_SwapWindow(void *window) {
    static void (*real)(void *);
    if (!real) real = (void (*)(void *))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    swapDone();
}
