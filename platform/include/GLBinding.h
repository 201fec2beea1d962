// The window system's OpenGL binding: pixel formats, rendering contexts, buffer
// swaps and repaint requests, under their usual names.
//
// A device context is the form's drawing surface (a native X11 window; Qt talks
// GLX to it). A pixel format number is the X visual of that window: on X11 a
// window's format is fixed when it is created, so SetPixelFormat only confirms the
// choice. Contexts are compatibility-profile contexts, so fixed-function calls work.
// Failures are returned, not raised; where no context can be made, one line on
// standard error says why.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Form.h"

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
// Macros, each defined only if missing: other headers (glib's, for one) define
// them the same way, and whichever comes first stands.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwFlags) == 4);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iPixelType) == 8);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cAuxBuffers) == 25);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iLayerType) == 26);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, bReserved) == 27);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask) == 28);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwVisibleMask) == 32);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwDamageMask) == 36);

inline constexpr DWORD PFD_DOUBLEBUFFER = 0x1;
inline constexpr DWORD PFD_STEREO = 0x2;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x4;
inline constexpr DWORD PFD_DRAW_TO_BITMAP = 0x8;
inline constexpr DWORD PFD_SUPPORT_GDI = 0x10;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
inline constexpr DWORD PFD_GENERIC_FORMAT = 0x40;
inline constexpr DWORD PFD_NEED_PALETTE = 0x80;
inline constexpr DWORD PFD_NEED_SYSTEM_PALETTE = 0x100;
inline constexpr DWORD PFD_SWAP_EXCHANGE = 0x200;
inline constexpr DWORD PFD_SWAP_COPY = 0x400;
inline constexpr DWORD PFD_GENERIC_ACCELERATED = 0x1000;
inline constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
inline constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;

inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_TYPE_COLORINDEX = 1;
inline constexpr int PFD_MAIN_PLANE = 0;
inline constexpr int PFD_OVERLAY_PLANE = 1;
inline constexpr int PFD_UNDERLAY_PLANE = -1;

struct TRenderingContext;
using HGLRC = TRenderingContext*;
using HWND = TForm*;

struct RECT {
  int left, top, right, bottom;
};

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
HGLRC wglCreateContext(HDC dc);
// With a null context, releases whatever context is current. While the window is
// not on the screen, the context is made current on an offscreen stand-in.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
BOOL SwapBuffers(HDC dc);

// Asks for a paint of the window's client area; the drawing surface is never
// erased, so `erase` has nothing to do.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// The client area in device pixels (on a scaled screen, more than its logical size).
BOOL GetClientRect(HWND window, RECT* rect);
