// The application's X connection: each atom asked of the server once, and the
// error of a request that may fail trapped for its caller, on a real X server.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XConnection.h"

namespace {

// The sequence number the next request will have: requests sent in between
// take the numbers before it.
unsigned NextRequest() { return xcb_no_operation(XConnection()).sequence + 1; }

xcb_atom_t AtomAskedOfTheServer(const std::string& name) {
  xcb_connection_t* c = XConnection();
  const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

constexpr xcb_window_t kNoSuchWindow = 0x7ffffff0;

xcb_void_cookie_t NameNoSuchWindow(bool checked) {
  const auto change = checked ? xcb_change_property_checked : xcb_change_property;
  const char name[] = "gone";
  return change(XConnection(), XCB_PROP_MODE_REPLACE, kNoSuchWindow, XCB_ATOM_WM_NAME,
                XCB_ATOM_STRING, 8, 4, name);
}

// The sequence numbers of the failed requests whose errors Qt hears of.
class ErrorsQtHears : public QAbstractNativeEventFilter {
 public:
  ErrorsQtHears() { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~ErrorsQtHears() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (type == "xcb_generic_event_t" && event->response_type == 0) {
      heard.push_back(event->full_sequence);
    }
    return false;
  }
  std::vector<unsigned> heard;
};

// Those of these requests, and of one more failing request made unchecked,
// which Qt hears of after them.
std::vector<unsigned> ErrorsQtHearsOf(const std::function<void()>& requests) {
  ErrorsQtHears errors;
  requests();
  const unsigned last = NameNoSuchWindow(false).sequence;
  xcb_flush(XConnection());
  WaitUntil([&] { return !errors.heard.empty() && errors.heard.back() == last; }, 3000);
  return errors.heard;
}

}  // namespace

TEST(XConnection, AsksTheServerForEachAtomOnce) {
  ASSERT_NE(XConnection(), nullptr);
  for (const std::string name :
       {"UTF8_STRING", "_NET_WM_STATE", "SKYTURN_AN_ATOM_NEW_TO_THE_SERVER"}) {
    const unsigned first = NextRequest();
    const xcb_atom_t atom = XAtom(name);
    EXPECT_EQ(NextRequest() - first, 2u) << name << ": one request the first time";
    const unsigned again = NextRequest();
    EXPECT_EQ(XAtom(name), atom) << name;
    EXPECT_EQ(NextRequest() - again, 1u) << name << ": no request once known";
    EXPECT_EQ(atom, AtomAskedOfTheServer(name)) << name;
  }
}

TEST(XConnection, TrapsTheErrorOfACheckedRequestForItsCaller) {
  ASSERT_NE(XConnection(), nullptr);
  // The unchecked request's error alone reaches Qt.
  EXPECT_EQ(ErrorsQtHearsOf([] { NameNoSuchWindow(false); }).size(), 2u);
  EXPECT_EQ(ErrorsQtHearsOf([] { EXPECT_EQ(XErrorOf(NameNoSuchWindow(true)), XCB_WINDOW); }).size(),
            1u);
  const char name[] = "here";
  EXPECT_EQ(XErrorOf(xcb_change_property_checked(XConnection(), XCB_PROP_MODE_REPLACE, XRoot(),
                                                 XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, name)),
            0);
}
