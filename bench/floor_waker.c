/* The least a program that keeps 60 passes a second can cost this machine: it
 * sleeps to the same absolute deadlines as brelvo's pacer and does nothing else,
 * no window, no drawing. run_bench.sh measures it beside the still picture, so
 * that a ratio goal can be read against what waking alone costs here.
 * After its first wake it says "floor: first present", as the plain spinner says
 * its own, so that a bench can start counting there; on SIGTERM it prints the
 * same "presented N frames in T ms" line as the others.
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

static volatile sig_atomic_t g_stop = 0;

static void Stop(int sig) {
    (void)sig;
    g_stop = 1;
}

static int64_t NowNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int main(void) {
    struct sigaction action = {0};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    const int64_t periodNs = 1000000000 / 60;
    const int64_t origin = NowNs();
    int64_t frames = 0;
    while (!g_stop) {
        const int64_t deadline = origin + (frames + 1) * periodNs;
        struct timespec when = {(time_t)(deadline / 1000000000), (long)(deadline % 1000000000)};
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, NULL) != 0) continue;
        if (++frames == 1) {
            printf("floor: first present\n");
            fflush(stdout);
        }
    }
    /* Timed like the others: from the first pass to the last, frames - 1 intervals. */
    const double spanMs = frames > 1 ? (double)(frames - 1) * (double)periodNs / 1e6 : 0.0;
    printf("presented %lld frames in %.0f ms\n", (long long)frames, spanMs);
    return 0;
}
