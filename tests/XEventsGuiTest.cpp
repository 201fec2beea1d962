// The one native event filter: each X event decoded once, by its type without the
// bit that marks a sent one, and handed to those who hear the window it names.
#include <gtest/gtest.h>
#include <xcb/screensaver.h>
#include <xcb/xfixes.h>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "XConnection.h"
#include "XEvents.h"

namespace {

// As if the extensions' events began at 90 and 95.
constexpr std::uint8_t kSaverNotify = 90, kSelectionNotify = 95;
constexpr TXExtensionEvents kExtensions{kSaverNotify, kSelectionNotify};
constexpr xcb_window_t kHeardFrom = 0x100, kAbout = 0x200, kRoot = 0x300;

// An event of this type from the window it was heard from about another; the
// screen saver's names the root, a focus change and XFixes' selection notify the
// window they come to.
xcb_generic_event_t EventOfType(std::uint8_t type) {
  xcb_generic_event_t event{};
  switch (type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY:
      reinterpret_cast<xcb_visibility_notify_event_t&>(event).window = kAbout;
      break;
    case kSaverNotify: {
      auto& saver = reinterpret_cast<xcb_screensaver_notify_event_t&>(event);
      saver.root = kRoot;
      saver.window = kAbout;
      break;
    }
    case XCB_FOCUS_IN: reinterpret_cast<xcb_focus_in_event_t&>(event).event = kAbout; break;
    case kSelectionNotify: {
      auto& selection = reinterpret_cast<xcb_xfixes_selection_notify_event_t&>(event);
      selection.window = kAbout;
      selection.owner = kHeardFrom;
      break;
    }
    default: {
      auto& structure = reinterpret_cast<xcb_map_notify_event_t&>(event);
      structure.event = kHeardFrom;
      structure.window = kAbout;
    }
  }
  event.response_type = type;
  return event;
}

xcb_window_t Create(xcb_connection_t* c) {
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, XRoot(), 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &events);
  return window;
}

}  // namespace

TEST(XEvents, DecodesEachEventByTypeAndTheWindowItIsAbout) {
  struct Case {
    std::uint8_t type;
    std::optional<xcb_window_t> window;  // none: not handed on
  };
  const Case cases[] = {
      {XCB_CONFIGURE_NOTIFY, kAbout},
      {XCB_DESTROY_NOTIFY, kAbout},
      {XCB_MAP_NOTIFY, kAbout},
      {XCB_UNMAP_NOTIFY, kAbout},
      {XCB_VISIBILITY_NOTIFY, kAbout},
      {XCB_DESTROY_NOTIFY | 0x80, kAbout},  // sent by another client
      {XCB_CONFIGURE_NOTIFY | 0x80, kAbout},
      {kSaverNotify, kRoot},
      {kSaverNotify | 0x80, kRoot},
      {XCB_FOCUS_IN, kAbout},
      {kSelectionNotify, kAbout},
      {kSelectionNotify | 0x80, kAbout},
      {XCB_KEY_PRESS, std::nullopt},
      {0, std::nullopt},  // an error
      {kSaverNotify + 1, std::nullopt},
      {XCB_FOCUS_OUT, std::nullopt},
  };
  for (const Case& c : cases) {
    const xcb_generic_event_t event = EventOfType(c.type);
    const std::optional<TXEvent> decoded = DecodeXEvent(event, kExtensions);
    ASSERT_EQ(decoded.has_value(), c.window.has_value()) << int(c.type);
    if (!decoded) continue;
    EXPECT_EQ(decoded->type, c.type & 0x7f) << int(c.type);
    EXPECT_EQ(decoded->window, *c.window) << int(c.type);
    EXPECT_EQ(decoded->event, &event) << int(c.type);
  }
  // Without the extensions no event is theirs.
  EXPECT_FALSE(DecodeXEvent(EventOfType(0), {}).has_value());
}

TEST(XEvents, HandsAWindowsEventsToThoseWhoHearItNow) {
  xcb_connection_t* c = XConnection();
  ASSERT_NE(c, nullptr);
  const xcb_window_t mapped = Create(c), other = Create(c);
  std::vector<std::uint8_t> heard[2], elsewhere;
  TXWindowEvents hearsOther([&](const TXEvent& e) { elsewhere.push_back(e.type); });
  // Two hear the window; the one handed its map first turns the other to another
  // window, which is then not handed the map.
  std::unique_ptr<TXWindowEvents> hearings[2];
  for (int i = 0; i < 2; ++i) {
    hearings[i] = std::make_unique<TXWindowEvents>([&, i](const TXEvent& e) {
      heard[i].push_back(e.type);
      hearings[1 - i]->Follow(other);
    });
    hearings[i]->Follow(mapped);
  }
  hearsOther.Follow(other);
  xcb_map_window(c, mapped);
  xcb_flush(c);
  EXPECT_TRUE(WaitUntil([&] { return !heard[0].empty() || !heard[1].empty(); }));
  RunEventsFor(50);
  EXPECT_EQ(heard[0].size() + heard[1].size(), 1u);
  EXPECT_TRUE(elsewhere.empty());
  xcb_destroy_window(c, other);
  xcb_destroy_window(c, mapped);
  xcb_flush(c);
  EXPECT_TRUE(WaitUntil([&] { return !elsewhere.empty(); }));
  EXPECT_EQ(elsewhere, std::vector<std::uint8_t>{XCB_DESTROY_NOTIFY});
}
