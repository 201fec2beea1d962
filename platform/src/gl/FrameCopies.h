// The frame drawn on the form's own surface, drawn again on the form's other
// surfaces (the other monitors'), each in its own square viewport; and, while the
// own surface fades in over its desktop picture, drawn again there with the
// picture mixed into the same pass.
//
// While the program draws a frame, its GL calls are kept in a display list as they
// run. Once the frame is swapped, the list is run once more in feedback mode: that
// yields the frame's polygons as the view clips them, in the units of the viewport
// (the list sets the form's own viewport, so it cannot simply be run again on a
// surface of another size). Those polygons, with their texture coordinates, are
// then drawn on every other surface, with the texture and texturing state of the
// frame's context, in that surface's viewport, a square as large as its longer
// side, centred on it. Each surface has a context of its own for that, sharing the
// texture (see TCoveringSurface::CopyContext); the picture is uploaded once.
//
// A surface that fades in over its desktop picture shows the frame's polygons
// mixed with it on a second texture unit (TBackdrop::BeginMix): one pass that
// reads one more texel a pixel, where blending the picture over the frame takes
// a second pass over the whole window. The own surface then keeps its frame
// without drawing it, and draws the polygons at the swap. What the polygons leave
// uncovered shows the clear colour as it is; the frame's square covers every
// pixel of every surface.
#pragma once

#include <GL/gl.h>

#include <vector>

class QOpenGLContext;
class TBackdrop;
class TCoveringSurface;
class TGLSurface;

class TFrameCopies {
 public:
  // The context is current; the frame that follows is kept. `execute`: it is also
  // drawn as it is made (false while no one sees the form's own surface, or while
  // that surface mixes its frames with its desktop picture).
  void Begin(bool execute);
  // Drops a frame being kept, as when the context is released before its swap.
  void Abandon();
  bool Keeping() const { return keeping_; }
  // Ends the frame being kept and shows it: on the form's own surface `own` (null
  // where it is not shown there), drawn there now if it was not as it was made,
  // then on these other surfaces; makes the context current again where it was.
  void Show(QOpenGLContext& context, TGLSurface* own,
            const std::vector<TCoveringSurface*>& surfaces);

 private:
  struct Vertex {
    GLfloat x, y, z, colour[4], texture[4];
  };
  using Polygon = std::vector<Vertex>;

  // Mesa draws what the list was given between glBegin and glEnd only once the
  // list is ended.
  void End();
  std::vector<Polygon> Polygons();
  void DrawHere(const std::vector<Polygon>& polygons, QOpenGLContext& context, TGLSurface& own);
  // What the frame's context draws with, to be given to the other contexts.
  struct Look {
    GLint texture, mode;
    GLboolean textured;
    GLfloat clear[4];
  };
  void Draw(const std::vector<Polygon>& polygons, const Look& look, QOpenGLContext& frames,
            TCoveringSurface& surface);
  // The polygons, with the surface's desktop picture mixed in where it fades in
  // over one, in the current context's viewport; then the swap.
  static void DrawMixed(const std::vector<Polygon>& polygons, QOpenGLContext& context,
                        TGLSurface& surface);

  GLuint list_ = 0;
  bool keeping_ = false;      // between glNewList and glEndList
  bool kept_ = false;         // a frame is in the list, not yet drawn elsewhere
  bool executed_ = false;     // the frame kept was drawn as it was made
  GLdouble before_[16] = {};  // the model-view matrix the frame started from
  std::vector<GLfloat> feedback_;
};
