/*
 * Keeps a frame's GL calls in a display list and turns them into polygons that can be drawn in
 * other contexts and viewports. Begin opens the list and Show closes it, reads the polygons back,
 * finishes the form's own surface and then goes through the others. Both need the frame's context
 * current, since the list and the state read for the copies are that context's. The keeping_ flag
 * says that a list is open, kept_ that a closed one waits to be shown; Abandon clears both.
 */
#include "FrameCopies.h"

#include <QOpenGLContext>
#include <algorithm>

#include "Backdrop.h"
#include "FadeDrawing.h"
#include "Surface.h"

namespace {

// Room for the frame's polygons, clipped: a frame is a few of them.
constexpr std::size_t kFeedbackFloats = 16384;
// Three of position, four of colour, four of texture coordinates.
constexpr int kFloatsAVertex = 11;  // GL_3D_COLOR_TEXTURE in RGBA mode

}  // namespace

void TFrameCopies::Begin(bool execute) {
  // A list still open must be ended first: GL refuses glNewList inside another.
  Abandon();
  if (!list_) list_ = glGenLists(1);
  if (!list_) return;
  // Taken before the frame changes the matrix. Run again from where the frame ended, the list
  // would apply its relative moves twice.
  glGetDoublev(GL_MODELVIEW_MATRIX, before_);
  keeping_ = true;
  executed_ = execute;
  glNewList(list_, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
}

void TFrameCopies::Abandon() {
  End();
  kept_ = false;
}

void TFrameCopies::End() {
  if (!keeping_) return;
  keeping_ = false;
  kept_ = true;
  glEndList();
}

void TFrameCopies::Show(QOpenGLContext& context, TGLSurface* own,
                        const std::vector<TCoveringSurface*>& surfaces) {
  End();
  // Read before any swap and before another context becomes current.
  const std::vector<Polygon> polygons = kept_ ? Polygons() : std::vector<Polygon>();
  const bool executed = !kept_ || executed_;
  kept_ = false;
  if (own) {
    if (executed) {
      own->Swap(context);
    } else {
      DrawHere(polygons, context, *own);
    }
  }
  if (surfaces.empty()) return;
  // Read here, while the frame's context is still current; Draw switches to another.
  Look look{};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &look.texture);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &look.mode);
  look.textured = glIsEnabled(GL_TEXTURE_2D);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, look.clear);
  QSurface* at = context.surface();
  for (TCoveringSurface* surface : surfaces) Draw(polygons, look, context, *surface);
  context.makeCurrent(at);
}

// In the frame's own context, as the frame left it: its viewport, texture and
// texturing; the polygons are already in the viewport's units.
void TFrameCopies::DrawHere(const std::vector<Polygon>& polygons, QOpenGLContext& context,
                            TGLSurface& own) {
  glPushAttrib(GL_CURRENT_BIT | GL_TRANSFORM_BIT);
  // The vertices are already in -1..1, so no matrix may move them again.
  PushIdentityMatrices();
  glClear(GL_COLOR_BUFFER_BIT);
  DrawMixed(polygons, context, own);
  PopIdentityMatrices();
  glPopAttrib();
}

void TFrameCopies::DrawMixed(const std::vector<Polygon>& polygons, QOpenGLContext& context,
                             TGLSurface& surface) {
  int viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  TBackdrop* backdrop = surface.FadingOver();
  const bool mixed = backdrop && backdrop->BeginMix(surface.Opacity(), viewport);
  for (const Polygon& polygon : polygons) {
    glBegin(GL_POLYGON);
    for (const Vertex& v : polygon) {
      glColor4fv(v.colour);
      glTexCoord4fv(v.texture);
      // The second unit's coordinates are the position in the view, not the frame's own texture
      // coordinates; they must be set before glVertex3f, which takes them up.
      if (mixed) glMultiTexCoord2f(GL_TEXTURE1, v.x, v.y);
      glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
  }
  if (mixed) backdrop->EndMix();
  glFlush();
  surface.Swap(context, mixed);
}

// The list run again from the model-view matrix the frame started with, to the
// one it left, in feedback mode: nothing is drawn, and the list's clear is not done.
std::vector<TFrameCopies::Polygon> TFrameCopies::Polygons() {
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(before_);
  glMatrixMode(static_cast<GLenum>(mode));
  // A four-cornered polygon takes 2 + 4 * 11 = 46 floats, so about 356 of them fit.
  feedback_.resize(kFeedbackFloats);
  glFeedbackBuffer(static_cast<GLsizei>(feedback_.size()), GL_3D_COLOR_TEXTURE, feedback_.data());
  glRenderMode(GL_FEEDBACK);
  glCallList(list_);
  // Leaving feedback mode returns the number of floats written, negative when the buffer was too
  // small; the frame then yields no polygons.
  const GLint count = glRenderMode(GL_RENDER);
  // The list leaves the matrices and the viewport as drawing the frame would, kept
  // or not as it was made.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);

  std::vector<Polygon> polygons;
  if (count <= 0 || viewport[2] <= 0 || viewport[3] <= 0) return polygons;  // or overflowed
  // Window coordinates back to the view's -1..1.
  const auto vertexAt = [&](GLint at) {
    Vertex v{};
    const GLfloat* f = feedback_.data() + at;
    // With a viewport at 100 and 800 wide, a window x of 500 becomes (500 - 100) * 2 / 800 - 1 =
    // 0, the middle.
    v.x = (f[0] - static_cast<GLfloat>(viewport[0])) * 2 / static_cast<GLfloat>(viewport[2]) - 1;
    v.y = (f[1] - static_cast<GLfloat>(viewport[1])) * 2 / static_cast<GLfloat>(viewport[3]) - 1;
    v.z = f[2] * 2 - 1;
    std::copy(f + 3, f + 7, v.colour);
    std::copy(f + 7, f + 11, v.texture);
    return v;
  };
  GLint at = 0;
  while (at < count) {
    const auto token = static_cast<GLint>(feedback_[at++]);
    switch (token) {
      case GL_POLYGON_TOKEN: {
        const auto n = static_cast<GLint>(feedback_[at++]);
        // A polygon that would run past the floats written is dropped, and reading ends with those
        // before it.
        if (at + n * kFloatsAVertex > count) return polygons;
        Polygon& polygon = polygons.emplace_back();
        for (GLint i = 0; i < n; ++i, at += kFloatsAVertex) polygon.push_back(vertexAt(at));
        break;
      }
      case GL_PASS_THROUGH_TOKEN: at += 1; break;
      // These are not copied, but their floats must be stepped over to reach the next token.
      case GL_POINT_TOKEN:
      case GL_BITMAP_TOKEN:
      case GL_DRAW_PIXEL_TOKEN:
      case GL_COPY_PIXEL_TOKEN: at += kFloatsAVertex; break;
      case GL_LINE_TOKEN:
      case GL_LINE_RESET_TOKEN: at += 2 * kFloatsAVertex; break;
      // The length of an unknown entry is unknown too, so nothing after it can be read.
      default: return polygons;
    }
  }
  return polygons;
}

void TFrameCopies::Draw(const std::vector<Polygon>& polygons, const Look& look,
                        QOpenGLContext& frames, TCoveringSurface& surface) {
  QOpenGLContext* context = surface.CopyContext(frames);
  // A surface without a usable context is passed over; Show goes on to the next.
  if (!context || !context->makeCurrent(&surface)) return;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(look.texture));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, look.mode);
  if (look.textured) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glClearColor(look.clear[0], look.clear[1], look.clear[2], look.clear[3]);
  const qreal ratio = surface.devicePixelRatio();
  const int width = static_cast<int>(surface.width() * ratio);
  const int height = static_cast<int>(surface.height() * ratio);
  const int side = std::max(width, height);
  // The longer side sets the square: at 1920 x 1080 it is 1920 wide and starts at y = -420, so 420
  // pixels are cut off above and below.
  glViewport((width - side) / 2, (height - side) / 2, side, side);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawMixed(polygons, *context, surface);
}
