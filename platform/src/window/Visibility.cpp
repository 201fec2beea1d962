/*
 * Turns X events about two followed windows and the root window into flags, and answers from them
 * whether the surface can be seen. Follow selects the events and resets the flags of a window that
 * changed; the handlers keep the flags up to date; Seen combines them, asking the server only for
 * the monitor's power. Without an X connection nothing gets followed, the flags keep their initial
 * values and Seen returns true.
 */
#include "Visibility.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include "Compositor.h"
#include "XConnection.h"

namespace {

// Adds to what this client already hears from the window (Qt's own selection).
// A window gone meanwhile has nothing more to tell.
void Hear(xcb_connection_t* c, xcb_window_t window, std::uint32_t events) {
  const XReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return;
  // The request replaces this client's whole mask on the window, so the bits already set go in
  // again; otherwise Qt would stop hearing the events it selected.
  const std::uint32_t mask = attributes->your_event_mask | events;
  XErrorOf(xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
}

bool Present(xcb_connection_t* c, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
  return data && data->present;
}

bool ScreenSaverOn(xcb_connection_t* c) {
  const XReply<xcb_screensaver_query_info_reply_t> info(
      xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, XRoot()), nullptr));
  return info && info->state == XCB_SCREENSAVER_STATE_ON;
}

}  // namespace

void EndScreenSaverBlanking() {
  xcb_connection_t* c = XConnection();
  // The query goes out only once the extension is known to be present: XCB shuts the connection
  // down on a request for a missing extension.
  if (!c || !Present(c, &xcb_screensaver_id) || !ScreenSaverOn(c)) return;
  xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
  xcb_flush(c);
}

TVisibility::TVisibility()
    : topLevel_([this](const TXEvent& event) { TopLevelEvent(event); }),
      surface_([this](const TXEvent& event) { SurfaceEvent(event); }),
      screen_([this](const TXEvent& event) { ScreenEvent(event); }) {}

void TVisibility::Follow(unsigned long topLevel, unsigned long surface) {
  if (topLevel == topLevel_.Window() && surface == surface_.Window()) return;
  xcb_connection_t* c = XConnection();
  if (!c || !topLevel || !surface) return;
  FollowTheScreen();
  if (topLevel != topLevel_.Window()) {
    topLevel_.Follow(topLevel);
    topLevelMapped_ = true;
    Hear(c, topLevel, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  }
  if (surface != surface_.Window()) {
    surface_.Follow(surface);
    // Events report changes only, so a new window starts as mapped and uncovered rather than with
    // what was known of the former one.
    surfaceMapped_ = true;
    covered_ = false;
    Hear(c, surface, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE);
  }
}

void TVisibility::FollowTheScreen() {
  xcb_connection_t* c = XConnection();
  if (screen_.Window() || !c) return;
  screen_.Follow(XRoot());
  stackingSeen_ = !UnderXwayland();
  if (Present(c, &xcb_screensaver_id)) {
    saverNotify_ = ScreenSaverNotifyEvent();
    xcb_screensaver_select_input(c, XRoot(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    // Asked after the selection, so that a change between the two still arrives as an event.
    saverOn_ = ScreenSaverOn(c);
  }
  if (Present(c, &xcb_dpms_id)) {
    const XReply<xcb_dpms_capable_reply_t> capable(
        xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr));
    dpms_ = capable && capable->capable;
  }
}

bool TVisibility::Seen() const {
  if (!topLevelMapped_ || !surfaceMapped_ || covered_ || saverOn_) return false;
  if (!dpms_) return true;
  // The extension sends no events here, so the power level is asked for.
  xcb_connection_t* c = XConnection();
  if (!c) return true;
  const XReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
  // Without an answer, or with DPMS switched off, the monitor counts as on; standby, suspend and
  // off count as unseen.
  return !info || !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
}

void TVisibility::TopLevelEvent(const TXEvent& event) {
  if (event.type == XCB_MAP_NOTIFY || event.type == XCB_UNMAP_NOTIFY) {
    topLevelMapped_ = event.type == XCB_MAP_NOTIFY;
  }
}

void TVisibility::SurfaceEvent(const TXEvent& event) {
  if (event.type == XCB_MAP_NOTIFY || event.type == XCB_UNMAP_NOTIFY) {
    surfaceMapped_ = event.type == XCB_MAP_NOTIFY;
  } else if (event.type == XCB_VISIBILITY_NOTIFY) {
    const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event.event);
    // A partly covered window still counts as seen.
    covered_ = stackingSeen_ && visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
  }
}

void TVisibility::ScreenEvent(const TXEvent& event) {
  if (saverNotify_ == 0 || event.type != saverNotify_) return;
  const auto* saver = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event.event);
  // A cycle notice, sent while the saver runs, counts as on too.
  saverOn_ = saver->state != XCB_SCREENSAVER_STATE_OFF;
}
