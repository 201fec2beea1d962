#include "XEvents.h"

#include <xcb/screensaver.h>
#include <xcb/xfixes.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "XConnection.h"

namespace {

// The window an event is about, not the one it was heard from.
template <typename Event>
xcb_window_t WindowAbout(const xcb_generic_event_t& event) {
  return reinterpret_cast<const Event&>(event).window;
}

class TFilter final : public QAbstractNativeEventFilter {
 public:
  // One for the process, not a piece of the platform's state: the hearings
  // belong to windows, and Qt's application keeps the filter while it is
  // installed, and both may outlive that state (at its end the application
  // leaves a Qt that is still open, and its windows, to the system). Made with
  // the first hearing, it goes only as the process ends.
  static TFilter& Instance() {
    static TFilter filter;
    return filter;
  }

  void Add(TXWindowEvents* hearing) {
    if (hearings_.empty()) Install();
    hearings_.emplace(hearing->Window(), hearing);
  }

  void Remove(TXWindowEvents* hearing) {
    auto [first, last] = hearings_.equal_range(hearing->Window());
    const auto found =
        std::find_if(first, last, [&](const auto& h) { return h.second == hearing; });
    if (found != last) hearings_.erase(found);
    if (hearings_.empty()) Uninstall();
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto event = DecodeXEvent(*static_cast<const xcb_generic_event_t*>(message), extensions_);
    if (event) Hand(*event);
    return false;
  }

 private:
  void Install() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || installedIn_ == application) return;
    extensions_ = {ScreenSaverNotifyEvent(), SelectionNotifyEvent()};
    application->installNativeEventFilter(this);
    installedIn_ = application;
  }

  void Uninstall() {
    if (installedIn_ && installedIn_ == QCoreApplication::instance()) {
      installedIn_->removeNativeEventFilter(this);
    }
    installedIn_ = nullptr;
  }

  // A handler may end hearings, so each is checked again before it is handed one.
  void Hand(const TXEvent& event) {
    auto [first, last] = hearings_.equal_range(event.window);
    std::vector<TXWindowEvents*> hearing;
    for (auto h = first; h != last; ++h) hearing.push_back(h->second);
    for (TXWindowEvents* h : hearing) {
      if (Hears(h, event.window)) h->Hand(event);
    }
  }

  bool Hears(const TXWindowEvents* hearing, xcb_window_t window) const {
    auto [first, last] = hearings_.equal_range(window);
    return std::any_of(first, last, [&](const auto& h) { return h.second == hearing; });
  }

  std::unordered_multimap<xcb_window_t, TXWindowEvents*> hearings_;
  QCoreApplication* installedIn_ = nullptr;
  TXExtensionEvents extensions_;
};

}  // namespace

std::uint8_t XEventType(const xcb_generic_event_t& event) {
  constexpr std::uint8_t kSentByAClient = 0x80;
  return event.response_type & ~kSentByAClient;
}

std::optional<TXEvent> DecodeXEvent(const xcb_generic_event_t& event,
                                    const TXExtensionEvents& extensions) {
  const std::uint8_t type = XEventType(event);
  TXEvent decoded{type, 0, &event};
  switch (type) {
    case XCB_CONFIGURE_NOTIFY:
      decoded.window = WindowAbout<xcb_configure_notify_event_t>(event);
      break;
    case XCB_DESTROY_NOTIFY: decoded.window = WindowAbout<xcb_destroy_notify_event_t>(event); break;
    case XCB_MAP_NOTIFY: decoded.window = WindowAbout<xcb_map_notify_event_t>(event); break;
    case XCB_UNMAP_NOTIFY: decoded.window = WindowAbout<xcb_unmap_notify_event_t>(event); break;
    case XCB_VISIBILITY_NOTIFY:
      decoded.window = WindowAbout<xcb_visibility_notify_event_t>(event);
      break;
    case XCB_FOCUS_IN:
      decoded.window = reinterpret_cast<const xcb_focus_in_event_t&>(event).event;
      break;
    default:
      if (extensions.screenSaverNotify != 0 && type == extensions.screenSaverNotify) {
        decoded.window = reinterpret_cast<const xcb_screensaver_notify_event_t&>(event).root;
      } else if (extensions.selectionNotify != 0 && type == extensions.selectionNotify) {
        decoded.window = WindowAbout<xcb_xfixes_selection_notify_event_t>(event);
      } else {
        return std::nullopt;
      }
  }
  return decoded;
}

namespace {

// An extension's event code on the application's connection; 0 without it.
std::uint8_t ExtensionEvent(xcb_extension_t& extension, std::uint8_t offset) {
  xcb_connection_t* c = XConnection();
  const xcb_query_extension_reply_t* reply = c ? xcb_get_extension_data(c, &extension) : nullptr;
  if (!reply || !reply->present) return 0;
  return static_cast<std::uint8_t>(reply->first_event + offset);
}

}  // namespace

std::uint8_t ScreenSaverNotifyEvent() {
  return ExtensionEvent(xcb_screensaver_id, XCB_SCREENSAVER_NOTIFY);
}

std::uint8_t SelectionNotifyEvent() {
  return ExtensionEvent(xcb_xfixes_id, XCB_XFIXES_SELECTION_NOTIFY);
}

TXWindowEvents::~TXWindowEvents() { Follow(0); }

void TXWindowEvents::Follow(xcb_window_t window) {
  if (window == window_) return;
  if (window_) TFilter::Instance().Remove(this);
  window_ = window;
  if (window_) TFilter::Instance().Add(this);
}
