// The application's one native event filter: each X event Qt reads is decoded
// once here and handed to those who hear the window it names.
// NOTE: Qt on xcb does not pass on all that the layer needs (a window destroyed
// by another client, a foreign window's size, whether a window is covered), so
// those events are read here, as Qt reads them.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

// An X event as it is handed on: its type, without the bit that marks one that
// another client sent, and the window it names.
struct TXEvent {
  std::uint8_t type = 0;
  xcb_window_t window = 0;
  const xcb_generic_event_t* event = nullptr;
};

// An event's type, without the bit that marks one that another client sent.
std::uint8_t XEventType(const xcb_generic_event_t& event);

// The types of the extensions' events that name a window; 0 for an extension the
// server lacks.
struct TXExtensionEvents {
  std::uint8_t screenSaverNotify = 0;  // names the root window
  std::uint8_t selectionNotify = 0;    // XFixes': names the window that asked for it
};

// The type and window of an event that names one: the structure, focus and
// visibility events name the window they are about, the screen saver's notify
// the root window, and XFixes' notice of a selection changing hands the window
// that asked to hear that selection.
std::optional<TXEvent> DecodeXEvent(const xcb_generic_event_t& event,
                                    const TXExtensionEvents& extensions);

// The screen saver extension's notify event on the application's connection; 0
// without it.
std::uint8_t ScreenSaverNotifyEvent();
// XFixes' selection notify event on the application's connection; 0 without it.
std::uint8_t SelectionNotifyEvent();

// Hands the X events that name one window to a handler for as long as it lives.
// The handler may end any hearing, its own included.
class TXWindowEvents {
 public:
  using THandler = std::function<void(const TXEvent&)>;
  explicit TXWindowEvents(THandler handler) : handler_(std::move(handler)) {}
  ~TXWindowEvents();
  TXWindowEvents(const TXWindowEvents&) = delete;
  TXWindowEvents& operator=(const TXWindowEvents&) = delete;

  // Hears this window from now on, no other; 0 for none.
  void Follow(xcb_window_t window);
  xcb_window_t Window() const { return window_; }
  void Hand(const TXEvent& event) const { handler_(event); }

 private:
  THandler handler_;
  xcb_window_t window_ = 0;
};
