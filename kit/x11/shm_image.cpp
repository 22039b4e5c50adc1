// The kit's own MIT-SHM image of the window; see shm_image.h. The connection is
// one of our own so that the completion events go neither to SDL's event queue
// nor into the connections the pass's sleep watches (x11_connection.h): they wait
// in the socket, unread, until the next write into the image needs them, and so
// never wake the program.
#include "shm_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include "lost_connection.h"
#include "x11_window.h"

namespace {

struct ImageState {
    Display* display = nullptr;  // ours; only puts and their completions use it
    Window window = None;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    int completionType = 0;
    int outstanding = 0;  // puts whose completion has not been read yet
};

ImageState g;

// While the image is made, an X error is a reason not to use it; Xlib's (and
// SDL's) handler would end the program.
int g_setUpError = 0;

int NoteSetUpError(Display*, XErrorEvent* error) {
    g_setUpError = error->error_code;
    return 0;
}

// Runs step, then waits for the server's answer; false when it reported an error.
template <typename Step>
bool WithoutXErrors(Display* display, Step step) {
    g_setUpError = 0;
    XErrorHandler previous = XSetErrorHandler(NoteSetUpError);
    const bool done = step();
    XSync(display, False);
    XSetErrorHandler(previous);
    return done && g_setUpError == 0;
}

// As SDL decides for its own surface: shared memory only with a server reached
// through a local socket. "host:0" over TCP may be on another machine, whose
// server would attach a segment of its own under our number.
bool LocalDisplay(const char* name) {
    return name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// The visuals the kit's converters write (present.cpp), in the host's byte order.
Uint32 FormatOf(const XImage& image) {
    const bool hostOrder = (image.byte_order == LSBFirst) == (SDL_BYTEORDER == SDL_LIL_ENDIAN);
    if (!hostOrder) return SDL_PIXELFORMAT_UNKNOWN;
    const unsigned long r = image.red_mask, gr = image.green_mask, b = image.blue_mask;
    if (image.bits_per_pixel == 32 && r == 0xFF0000 && gr == 0xFF00 && b == 0xFF)
        return SDL_PIXELFORMAT_RGB888;
    if (image.bits_per_pixel == 16 && r == 0xF800 && gr == 0x07E0 && b == 0x1F)
        return SDL_PIXELFORMAT_RGB565;
    if (image.bits_per_pixel == 16 && r == 0x7C00 && gr == 0x03E0 && b == 0x1F)
        return SDL_PIXELFORMAT_RGB555;
    return SDL_PIXELFORMAT_UNKNOWN;
}

Bool IsCompletion(Display*, XEvent* event, XPointer) {
    return event->type == g.completionType ? True : False;
}

bool Fail(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    CloseShmImage();
    return false;
}

}  // namespace

bool OpenShmImage(SDL_Window* window, int width, int height, ShmImage* image,
                  std::string* whyNot) {
    CloseShmImage();
    Display* shown = nullptr;
    unsigned long xWindow = None;
    if (!X11WindowOf(window, &shown, &xWindow)) return Fail(whyNot, "the window is not an X11 one");
    const char* name = XDisplayString(shown);
    if (!LocalDisplay(name))
        return Fail(whyNot, std::string("the display \"") + name +
                                "\" is not reached through a local socket");
    g.display = XOpenDisplay(name);
    if (g.display == nullptr) return Fail(whyNot, "cannot open a connection of its own");
    CatchLostConnection(g.display);
    if (!XShmQueryExtension(g.display))
        return Fail(whyNot, "the X server has no MIT-SHM extension");
    XWindowAttributes attributes{};
    if (!WithoutXErrors(g.display, [&] {
            return XGetWindowAttributes(g.display, xWindow, &attributes) != 0;
        }))
        return Fail(whyNot, "cannot read the window's visual");
    g.image = XShmCreateImage(g.display, attributes.visual, static_cast<unsigned>(attributes.depth),
                              ZPixmap, nullptr, &g.segment, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    if (g.image == nullptr) return Fail(whyNot, "cannot make an image of the window's visual");
    const Uint32 format = FormatOf(*g.image);
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return Fail(whyNot, "the window's visual (" + std::to_string(g.image->bits_per_pixel) +
                                " bits per pixel) is not one the kit converts to");
    const size_t bytes =
        static_cast<size_t>(g.image->bytes_per_line) * static_cast<size_t>(g.image->height);
    g.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (g.segment.shmid < 0)
        return Fail(whyNot, "no shared memory of " + std::to_string(bytes) +
                                " bytes: " + std::strerror(errno));
    void* at = shmat(g.segment.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        const std::string why = std::string("cannot map shared memory: ") + std::strerror(errno);
        shmctl(g.segment.shmid, IPC_RMID, nullptr);
        return Fail(whyNot, why);
    }
    g.segment.shmaddr = g.image->data = static_cast<char*>(at);
    g.segment.readOnly = True;  // the server only ever reads it
    const bool attached =
        WithoutXErrors(g.display, [&] { return XShmAttach(g.display, &g.segment) != 0; });
    // Freed by the system once both sides have let go, however the program ends.
    shmctl(g.segment.shmid, IPC_RMID, nullptr);
    if (!attached) return Fail(whyNot, "the X server cannot attach our shared memory");
    g.attached = true;
    g.window = xWindow;
    g.gc = XCreateGC(g.display, xWindow, 0, nullptr);
    g.completionType = XShmGetEventBase(g.display) + ShmCompletion;
    *image = ShmImage{reinterpret_cast<uint8_t*>(g.image->data), width, height,
                      g.image->bytes_per_line, format};
    return true;
}

void CloseShmImage() {
    if (g.display != nullptr) {
        FinishShmPuts();
        if (g.gc != nullptr) XFreeGC(g.display, g.gc);
        if (g.attached) XShmDetach(g.display, &g.segment);
        XCloseDisplay(g.display);  // sends the detach before we let go of the memory
    }
    if (g.image != nullptr) {
        g.image->data = nullptr;  // the shared memory is not Xlib's to free
        XDestroyImage(g.image);
    }
    if (g.segment.shmaddr != nullptr) shmdt(g.segment.shmaddr);
    g = ImageState{};
}

void PutShmImage(int x, int y, int width, int height) {
    XShmPutImage(g.display, g.window, g.gc, g.image, x, y, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), True);
    ++g.outstanding;
    XFlush(g.display);
}

void FinishShmPuts() {
    XEvent event;
    // Normally there already: one read, no wait.
    while (g.outstanding > 0 && XCheckTypedEvent(g.display, g.completionType, &event))
        --g.outstanding;
    for (; g.outstanding > 0; --g.outstanding) XIfEvent(g.display, &event, IsCompletion, nullptr);
}
