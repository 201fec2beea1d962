// The frame drawn on the form's own surface, drawn again on the form's other
// surfaces (the other monitors'), each in its own square viewport.
//
// While the program draws a frame, its GL calls are kept in a display list as they
// run. Once the frame is swapped, the list is run once more in feedback mode: that
// yields the frame's polygons as the view clips them, in the units of the viewport
// (the list sets the form's own viewport, so it cannot simply be run again on a
// surface of another size). Those polygons, with their texture coordinates, are
// then drawn on every other surface, with the texture and texturing state of the
// frame's context, in that surface's viewport, a square as large as its longer
// side, centred on it. Each surface has a context of its own for that, sharing the
// texture (see TDeviceContext::CopyContext); the picture is uploaded once.
#pragma once

#include <GL/gl.h>

#include <vector>

class QOpenGLContext;
class TDeviceContext;

class TFrameCopies {
 public:
  // The context is current; the frame that follows is kept. `execute`: it is also
  // drawn as it is made (false while no one sees the form's own surface).
  void Begin(bool execute);
  // Drops a frame being kept, as when the context is released before its swap.
  void Abandon();
  // Ends the frame being kept, before its swap: Mesa draws what the list was given
  // between glBegin and glEnd only once the list is ended.
  void End();
  // Draws the frame just kept on these surfaces, then makes the context current
  // again where it was.
  void DrawOn(QOpenGLContext& context, const std::vector<TDeviceContext*>& surfaces);

 private:
  struct Vertex {
    GLfloat x, y, z, colour[4], texture[4];
  };
  using Polygon = std::vector<Vertex>;

  std::vector<Polygon> Polygons();
  // What the frame's context draws with, to be given to the other contexts.
  struct Look {
    GLint texture, mode;
    GLboolean textured;
    GLfloat clear[4];
  };
  void Draw(const std::vector<Polygon>& polygons, const Look& look, QOpenGLContext& frames,
            TDeviceContext& surface);

  GLuint list_ = 0;
  bool keeping_ = false;      // between glNewList and glEndList
  bool kept_ = false;         // a frame is in the list, not yet drawn elsewhere
  GLdouble before_[16] = {};  // the model-view matrix the frame started from
  std::vector<GLfloat> feedback_;
};
