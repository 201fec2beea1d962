// Drawing into a window that another program owns, as a screen saver does: the
// host (the screen saver's daemon, its preview, or the desktop's root window)
// hands over an X window, and the form becomes a child of it that fills it.
#pragma once

#include <optional>
#include <string_view>

using TWindowId = unsigned long;

// An X window id written in hex with "0x" or in decimal; nothing else, never 0,
// and no more than the 32 bits an X request carries.
std::optional<TWindowId> ParseWindowId(std::string_view text);

// These need the window framework (TApplication::Initialize).
// The screen's own root window.
TWindowId RealRootWindow();
// The virtual root that a window manager names with __SWM_VROOT on one of the
// root's children, if one does; the window it names may be gone.
std::optional<TWindowId> VirtualRootWindow();
bool WindowExists(TWindowId window);
