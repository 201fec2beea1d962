#include "Backdrop.h"

#include <GL/gl.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Compositor.h"
#include "FadeDrawing.h"
#include "XConnection.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The GL version as major * 10 + minor: 12 for 1.2.
int GLVersion() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version) std::sscanf(version, "%d.%d", &major, &minor);
  return major * 10 + minor;
}

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// One colour of a visual's pixels, scaled to 0..255.
class Channel {
 public:
  explicit Channel(unsigned long mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), top_(mask >> shift_) {}

  std::uint8_t Of(unsigned long pixel) const {
    const unsigned long value = (pixel & mask_) >> shift_;
    return static_cast<std::uint8_t>(top_ ? value * 255 / top_ : 0);
  }

 private:
  unsigned long mask_;
  int shift_;
  unsigned long top_;
};

// Whether GL takes the image's rows as they are: 32-bit words 0x..RRGGBB in this
// machine's byte order, as with every 24- and 32-bit visual of a local X server.
bool TexelWords(const XImage* image) {
  return image->bits_per_pixel == 32 &&
         (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little) &&
         image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff &&
         GLVersion() >= 12;  // BGRA pixels
}

// The image as RGBA bytes, top row first, for pixels GL cannot take as they are.
std::vector<std::uint8_t> Rgba(XImage* image) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image->width) * image->height * 4);
  std::uint8_t* out = rgba.data();
  const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      *out++ = red.Of(pixel);
      *out++ = green.Of(pixel);
      *out++ = blue.Of(pixel);
      *out++ = 255;
    }
  }
  return rgba;
}

// Into the bound texture's top left corner.
void Copy(XImage* image) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (TexelWords(image)) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image->bytes_per_line / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, image->data);
  } else {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE,
                    Rgba(image).data());
  }
  glPopClientAttrib();
}

struct FreeReply {
  void operator()(xcb_get_image_reply_t* reply) const { std::free(reply); }
};

}  // namespace

std::unique_ptr<TBackdrop> TBackdrop::Take(const QRect& window, std::function<void()> repaint) {
  Display* display = XDisplay();
  xcb_connection_t* connection = XConnection();
  if (!display || !connection || window.isEmpty() || UnderXwayland()) return nullptr;
  const int screen = DefaultScreen(display);
  const QRect part =
      window & QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
  if (part.isEmpty()) return nullptr;
  // On the connection that maps the window, so the server answers it first.
  const xcb_get_image_cookie_t request = xcb_get_image(
      connection, XCB_IMAGE_FORMAT_Z_PIXMAP, RootWindow(display, screen),
      static_cast<std::int16_t>(part.x()), static_cast<std::int16_t>(part.y()),
      static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(part.height()), ~0U);
  xcb_flush(connection);
  std::unique_ptr<TBackdrop> backdrop(new TBackdrop(window, part, request.sequence));
  backdrop->WatchCompositingManager(std::move(repaint));
  return backdrop;
}

TBackdrop::~TBackdrop() { Forget(); }

void TBackdrop::WatchCompositingManager(std::function<void()> repaint) {
  xcb_connection_t* c = XConnection();
  selectionNotify_ = SelectionNotifyEvent();
  if (selectionNotify_ == 0) return;
  repaint_ = std::move(repaint);
  rootEvents_.Follow(XRoot());
  // The server takes XFixes' requests from a client that has said which version
  // it speaks; its answer is not needed.
  xcb_discard_reply(
      c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
  // Heard from then on, also once the fade is over: the other surfaces' pictures
  // share it, and a notice that no one waits for is rare and cheap.
  xcb_xfixes_select_selection_input(c, XRoot(), CompositingSelection(),
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(c);
}

// NOTE: The X server hands the windows back as it sends this, in the same
// request: the frame at full strength is already on the screen. A paint asked for
// now shows the blend again in the time a frame takes to draw.
void TBackdrop::Heard(const TXEvent& event) {
  if (event.type != selectionNotify_) return;
  // Others on the connection may hear other selections on the root window.
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.event);
  if (notify->selection == CompositingSelection() && repaint_) repaint_();
}

void TBackdrop::Forget() {
  if (!request_) return;
  if (xcb_connection_t* connection = XConnection()) xcb_discard_reply(connection, *request_);
  request_.reset();
}

bool TBackdrop::Upload() {
  const int width = GLVersion() >= 20 ? part_.width() : PowerOfTwoAtLeast(part_.width());
  const int height = GLVersion() >= 20 ? part_.height() : PowerOfTwoAtLeast(part_.height());
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (width > largest || height > largest) return false;
  const std::unique_ptr<xcb_get_image_reply_t, FreeReply> reply(
      xcb_get_image_reply(XConnection(), {*request_}, nullptr));
  request_.reset();
  if (!reply) return false;
  // Xlib's description of the pixels (their size, order and colours) over the
  // reply's data, which it does not own.
  Display* display = XDisplay();
  const int screen = DefaultScreen(display);
  const auto bytes = static_cast<int>(xcb_get_image_data_length(reply.get()));
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), reply->depth, ZPixmap, 0,
                               reinterpret_cast<char*>(xcb_get_image_data(reply.get())),
                               static_cast<unsigned>(part_.width()),
                               static_cast<unsigned>(part_.height()), 32, bytes / part_.height());
  if (!image) return false;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // One texel a pixel: no filtering, no mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // No alpha in the texture: llvmpipe blends such a texture about a tenth faster.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  Copy(image);
  image->data = nullptr;
  XDestroyImage(image);
  right_ = static_cast<float>(part_.width()) / static_cast<float>(width);
  bottom_ = static_cast<float>(part_.height()) / static_cast<float>(height);
  return true;
}

bool TBackdrop::Bound() {
  if (texture_) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    return true;
  }
  if (!request_) return false;  // too large for a texture here, or unreadable
  if (Upload()) return true;
  Forget();
  return false;
}

void TBackdrop::DrawOver(std::uint8_t opacity) {
  if (!texture_ && !request_) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT |
               GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
  if (!Bound()) {
    glPopAttrib();
    return;
  }
  // The part of the window the picture covers, in GL's bottom-up window pixels.
  glViewport(part_.x() - window_.x(), window_.bottom() - part_.bottom(), part_.width(),
             part_.height());
  PushIdentityMatrices();
  // The desktop over the frame at 1 - a: frame x a + desktop x (1 - a).
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1 - static_cast<float>(opacity) / 255);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glTexCoord2f(right_, 0);
  glVertex2f(1, 1);
  glTexCoord2f(right_, bottom_);
  glVertex2f(1, -1);
  glTexCoord2f(0, bottom_);
  glVertex2f(-1, -1);
  glEnd();
  PopIdentityMatrices();
  glPopAttrib();
}

bool TBackdrop::BeginMix(std::uint8_t opacity, const int (&viewport)[4]) {
  if (GLVersion() < 13 || part_ != window_ || (!texture_ && !request_)) return false;
  glPushAttrib(GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
  glActiveTexture(GL_TEXTURE1);
  if (!Bound()) {
    glPopAttrib();
    return false;
  }
  BeginFadeMix(static_cast<GLfloat>(opacity) / 255, viewport, window_.width(), window_.height(),
               right_, bottom_);
  return true;
}

void TBackdrop::EndMix() {
  glActiveTexture(GL_TEXTURE1);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopAttrib();
}

void TBackdrop::Swapped(std::uint8_t opacity) {
  // Not on the first frame: the first swap is the start-up's, and waits for nothing more.
  if (swaps_ == 2 || ++swaps_ < 2) return;
  int viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (!BeginMix(opacity, viewport)) return;
  // One pixel in a corner, with the calls the frame's copies draw with.
  glPushAttrib(GL_CURRENT_BIT);
  glBegin(GL_POLYGON);
  for (const auto& [x, y] : {std::pair{-1.F, -1.F}, {-0.999F, -1.F}, {-0.999F, -0.999F}}) {
    glColor4f(1, 1, 1, 1);
    glTexCoord4f(0, 0, 0, 1);
    glMultiTexCoord2f(GL_TEXTURE1, x, y);
    glVertex3f(x, y, 0);
  }
  glEnd();
  glPopAttrib();
  EndMix();
}

void TBackdrop::Release() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  Forget();
}
