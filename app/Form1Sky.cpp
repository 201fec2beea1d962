// The sky: the picture's texels, the rendering context and texture, and the
// frames that turn it.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "Form1.h"
#include "Log.h"
#include "Memory.h"
#include "Texels.h"

namespace {

// The two sizes of sky: the side in texels, where its texels are kept, and the
// most frames a second it may be turned at.
struct SkySize {
  int side;
  std::uint8_t* (*texels)(TForm1& form);
  std::uint8_t maxFps;

  std::size_t Bytes() const { return static_cast<std::size_t>(side) * side * 3; }
};
constexpr SkySize kSmallSky = {512, [](TForm1& form) { return form.Tex512; }, 40};
constexpr SkySize kLargeSky = {1024, [](TForm1& form) { return form.Tex1024; }, 20};

// A picture of any other width is taken as the large sky.
const SkySize& SizeOf(const TBitmap& sky) {
  return sky.Width() == kSmallSky.side ? kSmallSky : kLargeSky;
}

}  // namespace

void TForm1::LoadSky() {
  SkyBmp->LoadFromFile(Places.SkyDir + kSkyFileName);
  WriteLog("текстура "_cp1251 + NumStr(SkyBmp->Width()));
  const SkySize& size = SizeOf(*SkyBmp);
  CopyTexels(*SkyBmp, size.texels(*this), size.side);
  // Only the texels are read from here on, and only the filled buffer of them.
  SkyBmp->FreeImage();
  const SkySize& unused = &size == &kSmallSky ? kLargeSky : kSmallSky;
  ZeroAndRelease(unused.texels(*this), unused.Bytes());
  spFrPerSec->SetMaxValue(size.maxFps);
  Cfg.FrPerSec = static_cast<std::uint8_t>(MinInt32(MaxByte(Cfg.FrPerSec, 1), size.maxFps));
}

void TForm1::SetUpRendering() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const HDC dc = Canvas->Handle;
  const int pixelFormat = ChoosePixelFormat(dc, &pfd);
  WritePixelFormatReport(pixelFormat, pfd);
  SetPixelFormat(dc, pixelFormat, &pfd);
  hrc = wglCreateContext(dc);
  WriteLog("form create. настроено, загрузка текстуры"_cp1251);
  Fi = 0;
  HalfX = 0;
  HalfY = 0;
  // Stays current until the end of the first frame drawn.
  wglMakeCurrent(dc, hrc);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const SkySize& size = SizeOf(*SkyBmp);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.side, size.side, 0, GL_RGB, GL_UNSIGNED_BYTE,
               size.texels(*this));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glEnable(GL_TEXTURE_2D);
  WriteLog("form create. все"_cp1251);
  Timer1->SetEnabled(true);
}

// What was asked for, not what was chosen: every value comes from the request.
void TForm1::WritePixelFormatReport(int pixelFormat, const PIXELFORMATDESCRIPTOR& request) {
  const PIXELFORMATDESCRIPTOR pfd = request;
  const DWORD f = pfd.dwFlags;
  std::vector<std::string> lines;
  const auto row = [&](const char* text, double value) { lines.push_back(text + NumStr(value)); };
  const auto separator = [&] { lines.emplace_back(); };

  lines.push_back("nPixelFormat .................. = " + std::to_string(pixelFormat));
  row("nSize ......................... = ", pfd.nSize);
  row("nVersion ...................... = ", pfd.nVersion);
  separator();
  row("PFD_TYPE_RGBA.................. = ", PFD_TYPE_RGBA);
  row("PFD_TYPE_COLORINDEX ........... = ", PFD_TYPE_COLORINDEX);
  row("iPixelType .................... = ", pfd.iPixelType);
  separator();
  row("cColorBits .................... = ", pfd.cColorBits);
  row("cRedBits ...................... = ", pfd.cRedBits);
  row("cRedShift ..................... = ", pfd.cRedShift);
  row("cGreenBits .................... = ", pfd.cGreenBits);
  row("cGreenShift ................... = ", pfd.cGreenShift);
  row("cBlueBits ..................... = ", pfd.cBlueBits);
  row("cBlueShift .................... = ", pfd.cBlueShift);
  row("cAlphaBits .................... = ", pfd.cAlphaBits);
  row("cAlphaShift ................... = ", pfd.cAlphaShift);
  row("cAccumBits .................... = ", pfd.cAccumBits);
  row("cAccumRedBits ................. = ", pfd.cAccumRedBits);
  row("cAccumGreenBits ............... = ", pfd.cAccumGreenBits);
  row("cAccumBlueBits ................ = ", pfd.cAccumBlueBits);
  row("cAccumAlphaBits ............... = ", pfd.cAccumAlphaBits);
  row("cDepthBits .................... = ", pfd.cDepthBits);
  row("cStencilBits .................. = ", pfd.cStencilBits);
  row("cAuxBuffers ................... = ", pfd.cAuxBuffers);
  separator();
  row("PFD_MAIN_PLANE ................ = ", PFD_MAIN_PLANE);
  row("PFD_OVERLAY_PLANE ............. = ", PFD_OVERLAY_PLANE);
  row("PFD_UNDERLAY_PLANE ............ = ", static_cast<DWORD>(PFD_UNDERLAY_PLANE));
  row("iLayerType .................... = ", pfd.iLayerType);
  separator();
  row("bReserved ..................... = ", pfd.bReserved);
  row("dwLayerMask ................... = ", pfd.dwLayerMask);
  row("dwVisibleMask ................. = ", pfd.dwVisibleMask);
  row("dwDamageMask .................. = ", pfd.dwDamageMask);
  row("dwFlags ....................... = ", f);
  separator();
  row("dwFlags.PFD_DRAW_TO_WINDOW .... = ", f & PFD_DRAW_TO_WINDOW);
  row("dwFlags.PFD_DRAW_TO_BITMAP .... = ", f & PFD_DRAW_TO_BITMAP);
  row("dwFlags.PFD_SUPPORT_GDI........ = ", f & PFD_SUPPORT_GDI);
  row("dwFlags.PFD_SUPPORT_OPENGL .... = ", f & PFD_SUPPORT_OPENGL);
  row("dwFlags.PFD_GENERIC_FORMAT .... = ", f & PFD_GENERIC_FORMAT);
  row("dwFlags.PFD_GENERIC_ACCELERATED = ", f & PFD_GENERIC_ACCELERATED);
  row("dwFlags.PFD_NEED_PALETTE ...... = ", f & PFD_NEED_PALETTE);
  row("dwFlags.PFD_NEED_SYSTEM_PALETTE = ", f & PFD_NEED_SYSTEM_PALETTE);
  row("dwFlags.PFD_DOUBLEBUFFER ...... = ", f & PFD_DOUBLEBUFFER);
  row("dwFlags.PFD_STEREO ............ = ", f & PFD_STEREO);
  separator();
  row("dwFlags.PFD_DOUBLEBUFFER_DONTCARE = ", f & PFD_DOUBLEBUFFER_DONTCARE);
  row("dwFlags.PFD_STEREO_DONTCARE ... = ", f & PFD_STEREO_DONTCARE);
  separator();
  row("dwFlags.PFD_SWAP_COPY ......... = ", f & PFD_SWAP_COPY);
  row("dwFlags.PFD_SWAP_EXCHANGE ..... = ", f & PFD_SWAP_EXCHANGE);
  separator();
  const bool generic = f & PFD_GENERIC_FORMAT;
  const bool accelerated = f & PFD_GENERIC_ACCELERATED;
  lines.push_back("Full accelerated .............. = " + BoolStr(!generic && !accelerated, ""));
  lines.push_back("Partial accelerated ........... = " + BoolStr(generic && accelerated, ""));
  lines.emplace_back("No accelerator ");
  separator();

  for (const std::string& line : lines) WriteLog(line);
}

void TForm1::Timer1Timer() {
  WriteCappedLog("сработал таймер"_cp1251);
  InvalidateRect(Handle(), nullptr, FALSE);
}

// Once a frame has shown the texture, the texel buffers are never read again:
// their memory goes back to the system, and they read as zeros.
void TForm1::ReleaseTexels() {
  ZeroAndRelease(Tex512, sizeof Tex512);
  ZeroAndRelease(Tex1024, sizeof Tex1024);
  TexelsReleased = true;
}

void TForm1::FormPaint() {
  if (!Timer1->Enabled()) return;
  if (DfiDeg == 0) return;
  // The window, or the monitors it covers, may have changed shape since the
  // square was last sized.
  if (SquareHalfSize() != XMax) SizeSquare();
  if (AlphaBlendValue() < 255) SetAlphaBlendValue(AlphaBlendValue() + 1);
  const HDC dc = Canvas->Handle;
  wglMakeCurrent(dc, hrc);

  RECT client{};
  GetClientRect(Handle(), &client);
  // A square as large as the window's longer side, centred on it: a unit spans
  // as many pixels down as across on every shape of window, and the window shows
  // -1..1 along its longer side.
  const int side = std::max(client.right, client.bottom);
  glViewport((client.right - side) / 2, (client.bottom - side) / 2, side, side);
  glClear(GL_COLOR_BUFFER_BIT);

  const auto cx = static_cast<GLfloat>(Cfg.X0);
  const auto cy = static_cast<GLfloat>(Cfg.Y0);
  glTranslatef(cx, cy, 0);
  Fi += DfiDeg;
  glRotated(Fi, 0, 0, -1);
  if (Fi > 180) Fi -= 180;
  HalfX = XMax;
  HalfY = YMax;
  const auto hx = static_cast<GLfloat>(HalfX);
  const auto hy = static_cast<GLfloat>(HalfY);
  // A buffer row is a picture column, so t runs along the picture's x and s
  // along its y: the picture lands upright and unmirrored.
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex3f(-hx, -hy, 0);
  glTexCoord2f(0, 0);
  glVertex3f(-hx, hy, 0);
  glTexCoord2f(0, 1);
  glVertex3f(hx, hy, 0);
  glTexCoord2f(1, 1);
  glVertex3f(hx, -hy, 0);
  glEnd();
  glFlush();
  SwapBuffers(dc);
  if (!TexelsReleased) ReleaseTexels();

  // The model-view matrix is never reset. After a fold the undo turns back 180
  // degrees less than the turn, so the matrix keeps a half turn while Fi restarts
  // 180 lower: the picture goes on without a jump.
  glRotatef(static_cast<GLfloat>(-Fi), 0, 0, -1);
  glTranslatef(-cx, -cy, 0);
  wglMakeCurrent(nullptr, nullptr);
}
