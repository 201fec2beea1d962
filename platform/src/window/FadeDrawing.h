/* The GL calls of the fade's drawing, in plain C on OpenGL 1.3, shared by the
 * program and its benchmark (bench/glx_baseline.c), so that what the benchmark
 * measures is what ships. */
#pragma once

#include <GL/gl.h>

/* Both matrices the identity, the caller's kept beneath; undone by
 * PopIdentityMatrices, which leaves the model-view matrix current (the caller's
 * matrix mode is its own to put back, with GL_TRANSFORM_BIT). */
static inline void PushIdentityMatrices(void) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

static inline void PopIdentityMatrices(void) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

/* On the active texture unit (1), whose texture is the desktop's picture: mixes
 * the picture into what unit 0 makes, frame x opacity + picture x (1 - opacity),
 * opacity 0..1. The unit's texture coordinates are then points of the viewport
 * (-1..1 across it, as the frame's vertices once turned and moved), which the
 * texture matrix, pushed here, takes to the window pixel under them (GL's, from
 * the bottom left) and on to the picture's texel, whose rows run from the top.
 * The picture lies in the texture's top left corner, `right` x `bottom` of it,
 * and covers the window, `width` x `height` pixels. */
static inline void BeginFadeMix(GLfloat opacity, const int viewport[4], int width, int height,
                                GLfloat right, GLfloat bottom) {
  const GLfloat mix[4] = {0, 0, 0, opacity};
  const GLfloat across = (GLfloat)width / right, down = (GLfloat)height / bottom;
  const GLfloat x = (GLfloat)viewport[0], y = (GLfloat)viewport[1];
  const GLfloat side_x = (GLfloat)viewport[2], side_y = (GLfloat)viewport[3];
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, mix);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef((x + side_x / 2) / across, ((GLfloat)height - y - side_y / 2) / down, 0);
  glScalef(side_x / 2 / across, -side_y / 2 / down, 1);
}
