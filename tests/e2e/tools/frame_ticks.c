/* frame_ticks: how often a Wayland compositor draws, measured by a client of
 * its own beside the program under test. A small window that asks for a frame
 * callback and commits a change on every one, so that the output keeps drawing
 * whatever else shows, until its standard input ends; then one line on
 * standard output:
 *
 *   N callbacks from T0 to T1 ms
 *
 * with the compositor's own time stamps of the first and the last callback, so
 * (N - 1) / (T1 - T0) is the compositor's rate, free of this client's own
 * scheduling. "ready" is printed first, once the window is up. Exits 1, saying
 * why, where the compositor lacks what it needs. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kSide = 32 };

static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;
static struct wl_surface *surface;
static struct wl_buffer *buffer;
static int configured;
static long callbacks;
static uint32_t first_ms;
static uint32_t last_ms;

static void global(void *data, struct wl_registry *registry, uint32_t name,
                   const char *interface, uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void *data, struct xdg_wm_base *base, uint32_t serial) {
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void *data, struct xdg_surface *xdg_surface, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(xdg_surface, serial);
    configured = 1;
}

static const struct xdg_surface_listener xdg_surface_listener = {surface_configure};

static void toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width,
                               int32_t height, struct wl_array *states) {
    (void)data;
    (void)toplevel;
    (void)width;
    (void)height;
    (void)states;
}

static void toplevel_close(void *data, struct xdg_toplevel *toplevel) {
    (void)data;
    (void)toplevel;
}

/* Named fields: newer protocol versions add events this client never binds. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void draw(void);

static void frame_done(void *data, struct wl_callback *callback, uint32_t time_ms) {
    (void)data;
    wl_callback_destroy(callback);
    if (callbacks == 0) first_ms = time_ms;
    last_ms = time_ms;
    ++callbacks;
    draw();
}

static const struct wl_callback_listener frame_listener = {frame_done};

/* The same pixels again, but a change all the same: the compositor draws the
 * output once more and calls back at its next frame. */
static void draw(void) {
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, kSide, kSide);
    wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, NULL);
    wl_surface_commit(surface);
}

static struct wl_buffer *make_buffer(void) {
    const int stride = kSide * 4;
    const int size = stride * kSide;
    int fd = memfd_create("frame_ticks", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
    unsigned char *pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return NULL;
    memset(pixels, 0x80, (size_t)size);
    munmap(pixels, (size_t)size);
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer *made =
        wl_shm_pool_create_buffer(pool, 0, kSide, kSide, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return made;
}

/* Until standard input ends: the compositor's events, and whatever the test
 * writes (nothing) or its closing. */
static int run_until_input_ends(struct wl_display *display) {
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) return -1;
        wl_display_flush(display);
        struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            return -1;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return -1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return -1;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char byte[64];
            if (read(0, byte, sizeof byte) <= 0) return 0;
        }
    }
}

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "frame_ticks: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base) {
        fprintf(stderr, "frame_ticks: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface *xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
    struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_app_id(toplevel, "frame_ticks");
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0) return 1;
    buffer = make_buffer();
    if (!buffer) {
        perror("frame_ticks: shared memory");
        return 1;
    }
    draw();
    printf("ready\n");
    fflush(stdout);
    if (run_until_input_ends(display) < 0) {
        fprintf(stderr, "frame_ticks: the connection to the compositor failed\n");
        return 1;
    }
    printf("%ld callbacks from %u to %u ms\n", callbacks, (unsigned)first_ms, (unsigned)last_ms);
    wl_display_disconnect(display);
    return 0;
}
