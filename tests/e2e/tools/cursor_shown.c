/* cursor_shown: print "shown" when the pointer's current cursor image has any
 * pixel that is not fully transparent, "hidden" otherwise. Programs hide the
 * cursor by defining an empty one, which a screenshot cannot reveal. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cursor_shown: cannot open display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "cursor_shown: no XFIXES extension\n");
        XCloseDisplay(display);
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) {
        fprintf(stderr, "cursor_shown: no cursor image\n");
        XCloseDisplay(display);
        return 1;
    }
    int shown = 0;
    unsigned long count = (unsigned long)image->width * image->height;
    for (unsigned long i = 0; i < count && !shown; ++i) {
        /* Each pixel is premultiplied ARGB in an unsigned long; alpha is bits 24-31. */
        shown = ((image->pixels[i] >> 24) & 0xFFu) != 0;
    }
    printf("%s %ux%u\n", shown ? "shown" : "hidden", image->width, image->height);
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
