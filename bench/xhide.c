/* Hides what the display shows in one of three ways until it is stopped
 * (SIGTERM or SIGINT), then undoes it:
 *
 *   xhide cover   maps an override-redirect window over the whole screen
 *   xhide unmap   unmaps every mapped top-level window, as minimizing does,
 *                 and maps them again at the end
 *   xhide saver   turns the X screen saver on (as `xset s activate`), and off
 *
 * Prints "hidden" once the X server has done it and "shown" once it has undone
 * it, each line with the CLOCK_REALTIME nanosecond time it was done at. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stop;
static void on_signal(int sig) {
    (void)sig;
    stop = 1;
}

static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static Window cover(Display *dpy) {
    int scr = DefaultScreen(dpy);
    XSetWindowAttributes swa = {0};
    swa.override_redirect = True;
    swa.background_pixel = BlackPixel(dpy, scr);
    Window w = XCreateWindow(dpy, RootWindow(dpy, scr), 0, 0, DisplayWidth(dpy, scr), DisplayHeight(dpy, scr), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &swa);
    XMapRaised(dpy, w);
    return w;
}

/* The top-level windows that were mapped; *count of them. */
static Window *unmap_all(Display *dpy, unsigned *count) {
    Window root, parent, *children = NULL;
    unsigned n = 0;
    *count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return NULL;
    Window *unmapped = calloc(n ? n : 1, sizeof *unmapped);
    for (unsigned i = 0; i < n && unmapped; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) {
            XUnmapWindow(dpy, children[i]);
            unmapped[(*count)++] = children[i];
        }
    }
    if (children) XFree(children);
    return unmapped;
}

int main(int argc, char **argv) {
    const char *how = argc == 2 ? argv[1] : "";
    if (strcmp(how, "cover") != 0 && strcmp(how, "unmap") != 0 && strcmp(how, "saver") != 0) {
        fprintf(stderr, "usage: %s cover|unmap|saver\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    struct sigaction sa = {0};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigset_t stopping, waiting;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    sigprocmask(SIG_BLOCK, &stopping, &waiting); /* held until sigsuspend waits for them */

    Window covering = 0, *unmapped = NULL;
    unsigned count = 0;
    if (strcmp(how, "cover") == 0) covering = cover(dpy);
    if (strcmp(how, "unmap") == 0) unmapped = unmap_all(dpy, &count);
    if (strcmp(how, "saver") == 0) XActivateScreenSaver(dpy);
    XSync(dpy, False);
    printf("hidden %lld\n", now_ns());
    fflush(stdout);

    while (!stop) sigsuspend(&waiting);

    if (covering) XDestroyWindow(dpy, covering);
    for (unsigned i = 0; i < count; i++) XMapWindow(dpy, unmapped[i]);
    if (strcmp(how, "saver") == 0) XResetScreenSaver(dpy);
    XSync(dpy, False);
    printf("shown %lld\n", now_ns());
    fflush(stdout);
    free(unmapped);
    XCloseDisplay(dpy);
    return 0;
}
