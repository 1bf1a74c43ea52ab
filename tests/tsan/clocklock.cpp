// ThreadSanitizer builds only. The sanitizer runtime does not see
// pthread_mutex_clocklock (libstdc++'s timed mutexes wait with it): a lock
// taken that way looks free to it, and every access under it is reported as
// a race. This definition, linked into every program of such a build, takes
// the lock through pthread_mutex_timedlock, which the runtime follows, with
// the deadline moved to the clock that call measures by.
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t *mutex, clockid_t clock, const struct timespec *deadline) {
    if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
    struct timespec now, wall;
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &wall);
    long long left = (long long)(deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
    if (left < 0) left = 0;
    long long at = (long long)wall.tv_sec * 1000000000LL + wall.tv_nsec + left;
    struct timespec real;
    real.tv_sec = (time_t)(at / 1000000000LL);
    real.tv_nsec = (long)(at % 1000000000LL);
    return pthread_mutex_timedlock(mutex, &real);
}
