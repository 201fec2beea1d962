#include "Backdrop.h"

#include <GL/gl.h>

#include <QGuiApplication>
#include <QScreen>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* XDisplay() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// Xwayland names its outputs XWAYLAND0, XWAYLAND1...; newer ones also announce
// an extension of that name.
bool UnderXwayland(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  }
  return false;
}

// One colour of a visual's pixels, scaled to 0..255.
class Channel {
 public:
  explicit Channel(unsigned long mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), top_(mask >> shift_) {}

  std::uint8_t Of(unsigned long pixel) const {
    const unsigned long value = (pixel & mask_) >> shift_;
    if (top_ == 255) return static_cast<std::uint8_t>(value);  // every 24-bit visual
    return static_cast<std::uint8_t>(top_ ? value * 255 / top_ : 0);
  }

 private:
  unsigned long mask_;
  int shift_;
  unsigned long top_;
};

// Whether the image's pixels are 32-bit words in this machine's byte order, as
// with every 24- and 32-bit visual of a local X server.
bool NativeWords(const XImage* image) {
  return image->bits_per_pixel == 32 &&
         (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
}

std::vector<std::uint8_t> Rgba(XImage* image) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image->width) * image->height * 4);
  std::uint8_t* out = rgba.data();
  const bool words = NativeWords(image);
  const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  for (int y = 0; y < image->height; ++y) {
    const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      std::uint32_t word = 0;
      if (words) std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
      const unsigned long pixel = words ? word : XGetPixel(image, x, y);
      *out++ = red.Of(pixel);
      *out++ = green.Of(pixel);
      *out++ = blue.Of(pixel);
      *out++ = 255;
    }
  }
  return rgba;
}

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// OpenGL 2.0 takes textures of any size; before it, sides are powers of two.
bool AnyTextureSize() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version && std::atoi(version) >= 2;
}

}  // namespace

std::unique_ptr<TBackdrop> TBackdrop::Take(const QRect& window) {
  Display* display = XDisplay();
  if (!display || window.isEmpty() || UnderXwayland(display)) return nullptr;
  const int screen = DefaultScreen(display);
  const QRect part =
      window & QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
  if (part.isEmpty()) return nullptr;
  XImage* image = XGetImage(display, RootWindow(display, screen), part.x(), part.y(),
                            static_cast<unsigned>(part.width()),
                            static_cast<unsigned>(part.height()), AllPlanes, ZPixmap);
  if (!image) return nullptr;
  std::unique_ptr<TBackdrop> backdrop(new TBackdrop(window, part));
  backdrop->rgba_ = Rgba(image);
  XDestroyImage(image);
  return backdrop;
}

bool TBackdrop::Upload() {
  const int width = AnyTextureSize() ? part_.width() : PowerOfTwoAtLeast(part_.width());
  const int height = AnyTextureSize() ? part_.height() : PowerOfTwoAtLeast(part_.height());
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (width > largest || height > largest) return false;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // One texel a pixel: no filtering, no mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // No alpha in the texture: llvmpipe blends such a texture about a tenth faster.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Four bytes a texel keep every row aligned as the default unpacking expects.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, part_.width(), part_.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                  rgba_.data());
  right_ = static_cast<float>(part_.width()) / static_cast<float>(width);
  bottom_ = static_cast<float>(part_.height()) / static_cast<float>(height);
  rgba_ = {};
  return true;
}

void TBackdrop::DrawOver(std::uint8_t opacity) {
  if (!texture_ && rgba_.empty()) return;  // too large for a texture here
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT |
               GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
  if (texture_) {
    glBindTexture(GL_TEXTURE_2D, texture_);
  } else if (!Upload()) {
    rgba_ = {};
    glPopAttrib();
    return;
  }
  // The part of the window the picture covers, in GL's bottom-up window pixels.
  glViewport(part_.x() - window_.x(), window_.bottom() - part_.bottom(), part_.width(),
             part_.height());
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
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
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

void TBackdrop::Release() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  rgba_ = {};
}

bool CompositingManagerRuns() {
  Display* display = XDisplay();
  if (!display) return false;
  // The selection's name numbers the X screen; atoms last as long as the server.
  static const Atom selection = XInternAtom(
      display, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(display))).c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}
