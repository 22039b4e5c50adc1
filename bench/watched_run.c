/* Runs one program under an X server and measures it from outside, the same way
 * for any program: when its first top-level window is mapped, when that window's
 * contents first change (its first present, seen through the DAMAGE extension),
 * the CPU it used up to then, up to the stop signal and in all, its peak resident
 * memory, and the X server's CPU over the same spans. It does not look inside the
 * program.
 *
 * Usage: watched_run [--stop-after SECONDS] [--server-pid PID] -- program [args...]
 * With --stop-after the program gets SIGTERM that many seconds after its start
 * (SIGKILL 15 s later if still running). Prints one line starting "watch:". */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxWindows = 64 };

struct Tracked {
    Window window;
    Damage damage;
    int mapped;
};

static double NowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

/* A process's CPU clock covers all its threads, live and ended; -1 when gone. */
static double ProcessCpuSeconds(pid_t pid)
{
    clockid_t clock;
    struct timespec ts;
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0) return -1;
    if (clock_gettime(clock, &ts) != 0) return -1;
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Windows vanish while we look at them; that is expected, not an error. */
static int IgnoreXErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static double TimevalSeconds(struct timeval tv)
{
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

int main(int argc, char** argv)
{
    double stopAfter = 0;
    pid_t serverPid = 0;
    int first = 1;
    for (; first < argc; ++first) {
        if (strcmp(argv[first], "--stop-after") == 0 && first + 1 < argc) {
            stopAfter = strtod(argv[++first], NULL);
        } else if (strcmp(argv[first], "--server-pid") == 0 && first + 1 < argc) {
            serverPid = (pid_t)strtol(argv[++first], NULL, 10);
        } else if (strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc) {
        fprintf(stderr, "usage: watched_run [--stop-after S] [--server-pid PID] -- program...\n");
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "watched_run: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "watched_run: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXErrors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    int xfd = ConnectionNumber(display);
    fcntl(xfd, F_SETFD, FD_CLOEXEC);

    double serverCpuStart = ProcessCpuSeconds(serverPid);
    double started = NowMs();
    pid_t child = fork();
    if (child < 0) {
        perror("watched_run: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[first], argv + first);
        perror("watched_run: exec");
        _exit(127);
    }
    int pidfd = (int)syscall(SYS_pidfd_open, child, 0);
    if (pidfd < 0) {
        perror("watched_run: pidfd_open");
        kill(child, SIGKILL);
        return 2;
    }

    struct Tracked tracked[kMaxWindows];
    int trackedCount = 0;
    double mapMs = -1, presentMs = -1, startupCpu = -1, serverStartupCpu = -1;
    double stopCpu = -1, serverStopCpu = -1;
    int termSent = 0;
    double killAt = -1;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            double now = NowMs();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
                presentMs < 0 && trackedCount < kMaxWindows) {
                struct Tracked* t = &tracked[trackedCount++];
                t->window = event.xcreatewindow.window;
                t->damage = XDamageCreate(display, t->window, XDamageReportNonEmpty);
                t->mapped = 0;
                XFlush(display);
            } else if (event.type == MapNotify) {
                if (mapMs < 0) mapMs = now - started;
                for (int i = 0; i < trackedCount; ++i)
                    if (tracked[i].window == event.xmap.window) tracked[i].mapped = 1;
            } else if (event.type == damageEvent + XDamageNotify && presentMs < 0) {
                const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
                for (int i = 0; i < trackedCount; ++i) {
                    if (tracked[i].window == damage->drawable && tracked[i].mapped) {
                        presentMs = now - started;
                        startupCpu = ProcessCpuSeconds(child);
                        if (serverPid > 0)
                            serverStartupCpu = ProcessCpuSeconds(serverPid) - serverCpuStart;
                    }
                }
                if (presentMs >= 0) {
                    /* Seen what we came for; stop adding work to the server. */
                    for (int i = 0; i < trackedCount; ++i)
                        XDamageDestroy(display, tracked[i].damage);
                    trackedCount = 0;
                    XFlush(display);
                }
            }
        }

        double now = NowMs();
        if (stopAfter > 0 && !termSent && now - started >= stopAfter * 1000.0) {
            /* Read before the signal: what a program does to end (library
             * destructors, unmapping, the server freeing its window) is paid once
             * per run, like its start-up, and belongs to no frame. */
            stopCpu = ProcessCpuSeconds(child);
            if (serverPid > 0) serverStopCpu = ProcessCpuSeconds(serverPid) - serverCpuStart;
            kill(child, SIGTERM);
            termSent = 1;
            killAt = now + 15000.0;
        }
        if (killAt > 0 && now >= killAt) {
            kill(child, SIGKILL);
            killAt = -1;
        }
        double wakeAt = -1;
        if (stopAfter > 0 && !termSent) wakeAt = started + stopAfter * 1000.0;
        if (killAt > 0) wakeAt = killAt;
        int timeout = wakeAt < 0 ? -1 : (int)(wakeAt - now) + 1;
        if (timeout < -1) timeout = 0;

        struct pollfd fds[2] = {{xfd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            perror("watched_run: poll");
            break;
        }
        if (fds[1].revents & POLLIN) break;
    }

    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    wait4(child, &status, 0, &usage);
    double wallMs = NowMs() - started;
    double serverCpu = ProcessCpuSeconds(serverPid) - serverCpuStart;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    double cpu = TimevalSeconds(usage.ru_utime) + TimevalSeconds(usage.ru_stime);
    printf("watch: exit=%d map_ms=%.1f present_ms=%.1f startup_cpu_s=%.4f cpu_s=%.4f "
           "maxrss_kb=%ld server_cpu_s=%.4f wall_ms=%.0f server_startup_cpu_s=%.4f "
           "stop_cpu_s=%.4f server_stop_cpu_s=%.4f\n",
           code, mapMs, presentMs, startupCpu, cpu, usage.ru_maxrss,
           serverPid > 0 ? serverCpu : -1.0, wallMs, serverStartupCpu, stopCpu, serverStopCpu);
    XCloseDisplay(display);
    return 0;
}
