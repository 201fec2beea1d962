/* The least a program can do to show Skyturn's frame: bare Xlib + GLX, one
 * 1024x1024 texture, one rotated quad per tick on an absolute schedule.
 * Its CPU cost per frame is the floor the real program is compared with.
 *
 *   glx_baseline FPS SECONDS [STEP_DEGREES [TEXTURE_SIZE [TEXTURING [OVERLAY [CONTEXTS WxH+X+Y...]]]]]
 *
 * TEXTURE_SIZE is 1024 (default) or 512, the program's two sky sizes.
 * TEXTURING is decal (the program's), replace (texel colour without the decal
 * combine) or none (the same quad, untextured): what each part of a frame costs.
 * OVERLAY is none (default) or blend: every frame also lays a window-sized
 * picture over the sky at half strength before the swap, as the program did
 * while it faded in where no compositing manager blends it; or combine: the
 * same pixels in the quad's one pass, the picture on a second texture unit
 * mixed with the sky by a constant, as the program fades in now.
 * Geometries after CONTEXTS give one window each, a monitor's bounds (default:
 * one window over the whole screen); every tick draws the frame on each in turn,
 * each in its own viewport, a square on its longer side, as the program covers
 * several monitors. CONTEXTS is one (one context made current on each window in
 * turn) or each (a context per window, all sharing the textures). The textures
 * are uploaded once.
 * Prints "frames N" (buffers swapped) when the time is up or on SIGTERM/SIGINT;
 * the GL version and renderer go to stderr. */
#define _GNU_SOURCE
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The program's own calls for the fade. */
#include "../platform/src/window/FadeDrawing.h"

static int tex_size = 1024;
static volatile sig_atomic_t stop;
static void on_signal(int sig) {
    (void)sig;
    stop = 1;
}

static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* Deterministic "sky": dark blue gradient with sparse stars from a fixed LCG. */
static unsigned char *make_sky(void) {
    unsigned char *p = malloc((size_t)tex_size * tex_size * 3);
    if (!p) return NULL;
    unsigned seed = 12345;
    for (int y = 0; y < tex_size; y++)
        for (int x = 0; x < tex_size; x++) {
            unsigned char *q = p + ((size_t)y * tex_size + x) * 3;
            seed = seed * 1103515245u + 12345u;
            int star = (seed >> 16) % 400 == 0;
            q[0] = star ? 255 : (unsigned char)(x / 64);
            q[1] = star ? 255 : (unsigned char)(y / 32);
            q[2] = star ? 255 : (unsigned char)(40 + y / 16);
        }
    return p;
}

/* A screen-sized picture in a texture object of its own: a grey gradient. */
static GLuint make_desktop(int w, int h) {
    unsigned char *p = malloc((size_t)w * h * 4);
    if (!p) return 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char *q = p + ((size_t)y * w + x) * 4;
            q[0] = q[1] = q[2] = (unsigned char)((x + y) / 9);
            q[3] = 255;
        }
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, p);
    free(p);
    return tex;
}

/* The program's pass: the picture over the frame, every state it touches put back. */
static void draw_desktop_over(GLuint desktop, int w, int h, float under) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT |
                 GL_TRANSFORM_BIT);
    glBindTexture(GL_TEXTURE_2D, desktop);
    glViewport(0, 0, w, h);
    PushIdentityMatrices();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, under);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glEnd();
    PopIdentityMatrices();
    glPopAttrib();
}

/* The fade in the quad's own pass, as the program draws it: the picture on texture
 * unit 1, mixed with the sky by a constant, sky x (1 - under) + picture x under,
 * each corner of the quad given the point of the viewport it lands on (the quad
 * covers the whole window). */
static void begin_combined(GLuint desktop, int W, int H, int side, float under) {
    const int viewport[4] = {(W - side) / 2, (H - side) / 2, side, side};
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, desktop);
    BeginFadeMix(1 - under, viewport, W, H, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
}

static void end_combined(void) {
    glActiveTexture(GL_TEXTURE1);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

/* A corner of the quad, turned by fi degrees about -z and moved by (cx, cy) as the
 * model-view matrix does; with the fade combined, that point is unit 1's too. */
static void corner(GLfloat s, GLfloat t, double x, double y, double fi, double cx, double cy, int combined) {
    const double a = fi * M_PI / 180;
    glTexCoord2f(s, t);
    if (combined)
        glMultiTexCoord2f(GL_TEXTURE1, (GLfloat)(cx + x * cos(a) + y * sin(a)),
                          (GLfloat)(cy - x * sin(a) + y * cos(a)));
    glVertex2d(x, y);
}

/* Mesa and others name the swap-interval call differently; take whichever exists. */
static void no_vsync(Display *dpy, Window win) {
    const char *ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    if (ext && strstr(ext, "GLX_EXT_swap_control")) {
        void (*f)(Display *, GLXDrawable, int) =
            (void (*)(Display *, GLXDrawable, int))glXGetProcAddress((const GLubyte *)"glXSwapIntervalEXT");
        if (f) {
            f(dpy, win, 0);
            return;
        }
    }
    if (ext && strstr(ext, "GLX_MESA_swap_control")) {
        int (*f)(unsigned) = (int (*)(unsigned))glXGetProcAddress((const GLubyte *)"glXSwapIntervalMESA");
        if (f) f(0);
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: %s FPS SECONDS [STEP_DEGREES [TEXTURE_SIZE [TEXTURING [OVERLAY [CONTEXTS WxH+X+Y...]]]]]\n",
                argv[0]);
        return 2;
    }
    double fps = atof(argv[1]), seconds = atof(argv[2]);
    double step = argc > 3 ? atof(argv[3]) : 0.05;
    if (argc > 4) tex_size = atoi(argv[4]);
    const char *texturing = argc > 5 ? argv[5] : "decal";
    if (strcmp(texturing, "decal") != 0 && strcmp(texturing, "replace") != 0 && strcmp(texturing, "none") != 0) {
        fprintf(stderr, "TEXTURING must be decal, replace or none\n");
        return 2;
    }
    const char *overlay = argc > 6 ? argv[6] : "none";
    if (strcmp(overlay, "none") != 0 && strcmp(overlay, "blend") != 0 && strcmp(overlay, "combine") != 0) {
        fprintf(stderr, "OVERLAY must be none, blend or combine\n");
        return 2;
    }
    const char *contexts = argc > 7 ? argv[7] : "one";
    if (strcmp(contexts, "one") != 0 && strcmp(contexts, "each") != 0) {
        fprintf(stderr, "CONTEXTS must be one or each\n");
        return 2;
    }
    if (fps <= 0 || seconds <= 0) {
        fprintf(stderr, "FPS and SECONDS must be positive\n");
        return 2;
    }
    if (tex_size != 512 && tex_size != 1024) {
        fprintf(stderr, "TEXTURE_SIZE must be 512 or 1024\n");
        return 2;
    }

    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int scr = DefaultScreen(dpy);
    enum { MAX_WINDOWS = 16 };
    struct {
        int x, y, w, h;
        Window win;
    } wins[MAX_WINDOWS];
    int nwin = 0;
    for (int i = 8; i < argc && nwin < MAX_WINDOWS; i++, nwin++) {
        if (sscanf(argv[i], "%dx%d+%d+%d", &wins[nwin].w, &wins[nwin].h, &wins[nwin].x, &wins[nwin].y) != 4 ||
            wins[nwin].w <= 0 || wins[nwin].h <= 0) {
            fprintf(stderr, "a window is WxH+X+Y, not %s\n", argv[i]);
            return 2;
        }
    }
    if (nwin == 0) {
        wins[0].x = wins[0].y = 0;
        wins[0].w = DisplayWidth(dpy, scr);
        wins[0].h = DisplayHeight(dpy, scr);
        nwin = 1;
    }
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo *vi = glXChooseVisual(dpy, scr, attrs);
    if (!vi) {
        fprintf(stderr, "no double-buffered RGB visual\n");
        return 1;
    }

    /* Override-redirect: no window manager involvement, like a full-screen saver. */
    XSetWindowAttributes swa = {0};
    swa.colormap = XCreateColormap(dpy, RootWindow(dpy, scr), vi->visual, AllocNone);
    swa.override_redirect = True;
    swa.event_mask = StructureNotifyMask;
    for (int i = 0; i < nwin; i++) {
        wins[i].win = XCreateWindow(dpy, RootWindow(dpy, scr), wins[i].x, wins[i].y, wins[i].w, wins[i].h, 0, vi->depth,
                                    InputOutput, vi->visual, CWColormap | CWOverrideRedirect | CWEventMask, &swa);
        XStoreName(dpy, wins[i].win, "glx_baseline");
        XMapWindow(dpy, wins[i].win);
    }
    for (int mapped = 0; mapped < nwin;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify) mapped++;
    }
    Window win = wins[0].win;

    GLXContext ctx = glXCreateContext(dpy, vi, NULL, True);
    if (!ctx || !glXMakeCurrent(dpy, win, ctx)) {
        fprintf(stderr, "cannot make a GLX context\n");
        return 1;
    }
    for (int i = 0; i < nwin; i++) no_vsync(dpy, wins[i].win);
    fprintf(stderr, "GL %s, %s\n", (const char *)glGetString(GL_VERSION), (const char *)glGetString(GL_RENDERER));

    /* One picture as large as the screen; each window blends its own corner of it. */
    const int combined = strcmp(overlay, "combine") == 0;
    const GLuint desktop =
        strcmp(overlay, "none") == 0 ? 0 : make_desktop(DisplayWidth(dpy, scr), DisplayHeight(dpy, scr));
    unsigned char *sky = make_sky();
    if (!sky) return 1;
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tex_size, tex_size, 0, GL_RGB, GL_UNSIGNED_BYTE, sky);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, strcmp(texturing, "replace") != 0 ? GL_DECAL : GL_REPLACE);
    if (strcmp(texturing, "none") != 0) glEnable(GL_TEXTURE_2D);
    free(sky);
    /* The other windows' contexts, if any: the texture is theirs too; the rest of
     * the state is each context's own. */
    GLXContext ctxs[MAX_WINDOWS];
    for (int i = 0; i < nwin; i++) {
        ctxs[i] = ctx;
        if (i == 0 || strcmp(contexts, "each") != 0) continue;
        ctxs[i] = glXCreateContext(dpy, vi, ctx, True);
        if (!ctxs[i] || !glXMakeCurrent(dpy, wins[i].win, ctxs[i])) {
            fprintf(stderr, "cannot make a GLX context sharing the texture\n");
            return 1;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, strcmp(texturing, "replace") != 0 ? GL_DECAL : GL_REPLACE);
        if (strcmp(texturing, "none") != 0) glEnable(GL_TEXTURE_2D);
    }
    glXMakeCurrent(dpy, None, NULL);

    struct sigaction sa = {0};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    /* The program's square: 0.83 of the way to the -1..1 square's corner, or as far
     * as the farthest corner a window shows, each showing -1..1 on its longer side. */
    const double cx = 0, cy = 0;
    double r = 0.83 * sqrt(2.0);
    for (int i = 0; i < nwin; i++) {
        const double side = wins[i].w > wins[i].h ? wins[i].w : wins[i].h;
        r = fmax(r, hypot(wins[i].w / side, wins[i].h / side));
    }
    const long long period = (long long)(1e9 / fps), end = now_ns() + (long long)(seconds * 1e9);
    long long next = now_ns();
    double fi = 0;
    unsigned long frames = 0;
    while (!stop && next < end) {
        /* Same call sequence as the program, context made current per frame and window. */
        fi += step;
        for (int i = 0; i < nwin; i++) {
            const int W = wins[i].w, H = wins[i].h;
            const int side = W > H ? W : H; /* the program's viewport: a square on the longer side */
            glXMakeCurrent(dpy, wins[i].win, ctxs[i]);
            glViewport((W - side) / 2, (H - side) / 2, side, side);
            glClear(GL_COLOR_BUFFER_BIT);
            if (combined) begin_combined(desktop, W, H, side, 0.5f);
            glTranslatef((GLfloat)cx, (GLfloat)cy, 0);
            glRotated(fi, 0, 0, -1);
            glBegin(GL_QUADS);
            corner(1, 0, -r, -r, fi, cx, cy, combined);
            corner(0, 0, -r, r, fi, cx, cy, combined);
            corner(0, 1, r, r, fi, cx, cy, combined);
            corner(1, 1, r, -r, fi, cx, cy, combined);
            glEnd();
            glFlush();
            if (combined) end_combined();
            if (desktop && !combined) draw_desktop_over(desktop, W, H, 0.5f);
            glXSwapBuffers(dpy, wins[i].win);
            glRotatef((GLfloat)-fi, 0, 0, -1);
            glTranslatef((GLfloat)-cx, (GLfloat)-cy, 0);
        }
        frames++;
        glXMakeCurrent(dpy, None, NULL);

        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
        /* Absolute schedule; ticks missed while late are dropped, as a timer would. */
        next += period;
        long long t = now_ns();
        while (next <= t) next += period;
        struct timespec ts = {next / 1000000000LL, next % 1000000000LL};
        while (!stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {}
    }
    printf("frames %lu\n", frames);
    fflush(stdout);
    for (int i = 1; i < nwin; i++)
        if (ctxs[i] != ctx) glXDestroyContext(dpy, ctxs[i]);
    glXDestroyContext(dpy, ctx);
    XCloseDisplay(dpy);
    return 0;
}
