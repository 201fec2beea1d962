/* LD_PRELOAD shim that counts buffer swaps, so every client in the benchmarks
 * (baseline, Skyturn, the peer) is counted the same way. Both glXSwapBuffers
 * and eglSwapBuffers are wrapped: XScreenSaver 6 draws through EGL.
 *
 * With SWAPCOUNT_LOG=FILE each swap appends one line to FILE: the
 * CLOCK_REALTIME time of the swap in nanoseconds. A script can then count the
 * swaps inside any time window, and the first line is the first frame shown.
 * One O_APPEND write per swap keeps lines whole even while a reader looks.
 * Without SWAPCOUNT_LOG the total is printed to stderr at exit.
 *
 *   cc -shared -fPIC -O2 -o libswapcount.so swapcount.c -ldl */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(Display *, GLXDrawable);
typedef EGLBoolean (*eglswap_fn)(EGLDisplay, EGLSurface);
typedef void (*(*gpa_fn)(const GLubyte *))(void);

static atomic_ulong swaps;
static int log_fd = -1;
/* Set while inside a wrapped swap, so one implemented on top of the other counts once. */
static _Thread_local int in_swap;

__attribute__((constructor)) static void open_log(void) {
    const char *path = getenv("SWAPCOUNT_LOG");
    if (path && *path) log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

__attribute__((destructor)) static void report(void) {
    if (log_fd < 0 && !getenv("SWAPCOUNT_LOG")) fprintf(stderr, "swapcount: %lu swaps\n", (unsigned long)swaps);
}

static void count_swap(void) {
    atomic_fetch_add(&swaps, 1);
    if (log_fd < 0) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char line[32];
    int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    if (write(log_fd, line, (size_t)n) < 0) {} /* a lost line only undercounts */
}

void glXSwapBuffers(Display *dpy, GLXDrawable drawable) {
    static swap_fn real;
    if (!real) *(void **)&real = dlsym(RTLD_NEXT, "glXSwapBuffers"); /* POSIX's way to take a function */
    int outer = !in_swap++;
    real(dpy, drawable);
    in_swap--;
    if (outer) count_swap();
}

EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
    static eglswap_fn real;
    if (!real) *(void **)&real = dlsym(RTLD_NEXT, "eglSwapBuffers");
    int outer = !in_swap++;
    EGLBoolean ok = real(dpy, surface);
    in_swap--;
    if (outer && ok) count_swap();
    return ok;
}

/* Clients that look the call up at run time must get the counting one too. */
static void (*lookup(const char *name, const GLubyte *proc))(void) {
    if (strcmp((const char *)proc, "glXSwapBuffers") == 0) return (void (*)(void))glXSwapBuffers;
    gpa_fn real;
    *(void **)&real = dlsym(RTLD_NEXT, name);
    return real ? real(proc) : NULL;
}
void (*glXGetProcAddress(const GLubyte *proc))(void) { return lookup("glXGetProcAddress", proc); }
void (*glXGetProcAddressARB(const GLubyte *proc))(void) { return lookup("glXGetProcAddressARB", proc); }
