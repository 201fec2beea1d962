#include "GLBinding.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FrameCopies.h"
#include "LostDisplay.h"
#include "MesaDriver.h"
#include "Surface.h"
#include "WaylandChoice.h"
#include "XConnection.h"

// The context's frames go to the surface it is bound to, and to the form's other
// surfaces that are seen as it is bound; which context is bound is Qt's current
// context, so it cannot disagree with Qt's.
struct TRenderingContext final : QOpenGLContext {
  // Done on the hidden surface before that goes with the members.
  ~TRenderingContext() override {
    if (currentContext() == this) doneCurrent();
  }

  // Stands in for a window that is not on the screen yet.
  std::unique_ptr<QOffscreenSurface> hidden;
  // For the form's other surfaces while any of them is seen, and for the own
  // surface while it fades in over its desktop picture.
  TFrameCopies copies;
  // The form's other surfaces that the frame being made is also drawn on.
  std::vector<TCoveringSurface*> copiedTo;
  // The texture the program's calls go to: one of the share group, not the
  // context's own default texture, so that the other surfaces' contexts draw it.
  GLuint texture = 0;
};

namespace {

void SayWhy(const std::string& why) {
  std::fprintf(stderr, "skyturn: no OpenGL drawing: %s\n", why.c_str());
}

// The drawing surface's colour: 8 bits each of red, green and blue (Surface.cpp).
constexpr int kSurfaceDepth = 24;

// What the display lacks for a context: an X server whose screen is too shallow
// for the surface's colour (8 bits, say) offers no GLX at all.
std::string WhyNoContext() {
  xcb_connection_t* c = XConnection();
  const XReply<xcb_query_extension_reply_t> glx(
      c ? xcb_query_extension_reply(c, xcb_query_extension(c, 3, "GLX"), nullptr) : nullptr);
  if (glx && !glx->present) {
    std::string why = "the X display " + DisplayName() + " has no GLX extension";
    const int depth = XScreen()->root_depth;
    if (depth < kSurfaceDepth) {
      why += " (its screen has " + std::to_string(depth) + " bits a pixel, the sky needs " +
             std::to_string(kSurfaceDepth) + ")";
    }
    return why;
  }
  return "the display offers no OpenGL context (is Mesa's libgl1-mesa-dri installed?)";
}

QOffscreenSurface* EnsureHidden(TRenderingContext& context) {
  if (!context.hidden) {
    context.hidden = std::make_unique<QOffscreenSurface>();
    context.hidden->setFormat(context.format());
    context.hidden->create();
  }
  return context.hidden.get();
}

// The context made current by wglMakeCurrent, for the swap that ends its frame;
// none while another is current (the covering surfaces' own, or none at all).
TRenderingContext* Bound() {
  return dynamic_cast<TRenderingContext*>(QOpenGLContext::currentContext());
}

}  // namespace

// On Wayland the toolkit gives every surface the one format it has.
constexpr int kWaylandFormat = 1;

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  if (!dc || !request) return 0;
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  if ((request->dwFlags & needed) != needed || request->iPixelType != PFD_TYPE_RGBA) return 0;
  if (OnWayland()) return kWaylandFormat;
  xcb_connection_t* c = XConnection();
  if (!c) return 0;
  dc->EnsureNative();
  const XReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(dc->winId())), nullptr));
  return attributes ? static_cast<int>(attributes->visual) : 0;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
  return format != 0 && ChoosePixelFormat(dc, request) == format ? TRUE : FALSE;
}

HGLRC wglCreateContext(HDC dc) {
  if (!dc) return nullptr;
  if (TMesaDriver* driver = TMesaDriver::Current()) driver->Await();
  auto rc = std::make_unique<TRenderingContext>();
  rc->setFormat(dc->requestedFormat());
  if (!rc->create()) {
    SayWhy(WhyNoContext());
    return nullptr;
  }
  return rc.release();
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  if (TRenderingContext* bound = Bound()) bound->copies.Abandon();
  if (!context) {
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
    return TRUE;
  }
  if (!dc) return FALSE;
  dc->EnsureNative();
  context->copiedTo = dc->OthersSeen();
  const std::vector<TCoveringSurface*>& copiedTo = context->copiedTo;
  // NOTE: Mesa sizes a window's buffers when the window is first bound and again only
  // after a swap: bound while hidden, at Qt's default 160 x 160, the first frame
  // after it is shown would fill only that corner. Until the window is on the
  // screen the context is current on an offscreen surface; what it is asked to do
  // then (uploading the texture) does not need the window. A frame that only the
  // other monitors' surfaces show is made there too, and kept for them.
  const bool here = dc->isExposed() && (copiedTo.empty() || dc->Seen());
  QSurface* target = here ? static_cast<QSurface*>(dc) : EnsureHidden(*context);
  if (!context->makeCurrent(target)) return FALSE;
  if (!context->texture) {
    glGenTextures(1, &context->texture);
    glBindTexture(GL_TEXTURE_2D, context->texture);
    // Black as before, but opaque: where the surface has alpha, the compositor
    // would show the desktop through every pixel cleared to a transparent black.
    glClearColor(0, 0, 0, 1);
  }
  // A frame mixed with the desktop picture is drawn at the swap, in one pass.
  const bool mixed = here && dc->FadingOver();
  const bool warmsUp = here && dc->WarmsUpMix();
  if (!copiedTo.empty() || mixed || warmsUp) context->copies.Begin(here && !mixed);
  return TRUE;
}

BOOL wglDeleteContext(HGLRC context) {
  if (!context) return FALSE;
  // Deleting it would ask a display that is gone; the process is ending.
  if (!DisplayLost()) delete context;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (!dc || !current) return FALSE;
  const bool here = current->surface() == dc && dc->isExposed();
  TRenderingContext* bound = Bound();
  if (bound && bound->copies.Keeping()) {
    bound->copies.Show(*current, here ? dc : nullptr, bound->copiedTo);
  } else if (here) {
    dc->Swap(*current);
  }
  return here || (bound && !bound->copiedTo.empty()) ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (!window) return FALSE;
  window->Canvas->Handle->Invalidate();
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!window || !rect) return FALSE;
  const QSize size = window->Canvas->Handle->ClientSize();
  *rect = {0, 0, size.width(), size.height()};
  return TRUE;
}
