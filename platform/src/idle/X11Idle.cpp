// The X server's idle time: the MIT-SCREEN-SAVER extension's time since the last
// input (not its activation, which blanks the screen first), on a connection of
// the watcher's own. A client that suspends the screen saver
// (XScreenSaverSuspend, as video players do) leaves no trace in the extension's
// answers until it resumes (then the idle time starts again from 0); the server
// lists it among its clients' resources, which the X-Resource extension shows.
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "IdleSources.h"
#include "PolledIdle.h"

namespace {

bool Present(xcb_connection_t* connection, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
  return data && data->present;
}

template <class Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
TReply<Reply> Owned(Reply* reply) {
  return TReply<Reply>(reply, &std::free);
}

class TX11Idle final : public TPolledIdle {
 public:
  TX11Idle(std::chrono::milliseconds delay, xcb_connection_t* connection)
      : TPolledIdle(delay),
        connection_(connection),
        root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
        hangUp_(xcb_get_file_descriptor(connection), QSocketNotifier::Read) {
    // Without X-Resource suspensions cannot be seen; the idle time still can.
    // (A request of an extension the server lacks would close the connection.)
    if (Present(connection, &xcb_res_id)) suspendType_ = Atom("SaverSuspend");
    // The server sends no events here unasked; readable means it has closed.
    QObject::connect(&hangUp_, &QSocketNotifier::activated, [this] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
      if (xcb_connection_has_error(connection_)) Ended();
    });
  }
  ~TX11Idle() override { xcb_disconnect(connection_); }
  TX11Idle(const TX11Idle&) = delete;
  TX11Idle& operator=(const TX11Idle&) = delete;

  std::string Source() const override { return "MIT-SCREEN-SAVER"; }

 protected:
  void AskIdleTime(TAnswer answer) override {
    const auto info = Owned(xcb_screensaver_query_info_reply(
        connection_, xcb_screensaver_query_info(connection_, root_), nullptr));
    if (!info) {
      Ended();
      return;
    }
    answer(std::chrono::milliseconds(info->ms_since_user_input));
  }

  // A GNOME session on X11 keeps its requests to stay on in its session manager.
  bool Suspended() override { return ClientSuspends() || SessionManagerInhibits(); }

 private:
  // Whether any client holds a suspension: the questions go out together, one a
  // client, and their answers are read after.
  bool ClientSuspends() {
    if (suspendType_ == XCB_ATOM_NONE) return false;
    const auto clients = Owned(
        xcb_res_query_clients_reply(connection_, xcb_res_query_clients(connection_), nullptr));
    if (!clients) return false;
    std::vector<xcb_res_query_client_resources_cookie_t> asked;
    for (auto client = xcb_res_query_clients_clients_iterator(clients.get()); client.rem;
         xcb_res_client_next(&client)) {
      asked.push_back(xcb_res_query_client_resources(connection_, client.data->resource_base));
    }
    bool suspended = false;
    for (const auto cookie : asked) {
      const auto resources =
          Owned(xcb_res_query_client_resources_reply(connection_, cookie, nullptr));
      if (!resources) continue;
      for (auto type = xcb_res_query_client_resources_types_iterator(resources.get()); type.rem;
           xcb_res_type_next(&type)) {
        suspended = suspended || (type.data->resource_type == suspendType_ && type.data->count);
      }
    }
    return suspended;
  }

  // The server names a resource type with an atom only once X-Resource is first
  // asked about it, so the atom is made here if it is not there yet.
  xcb_atom_t Atom(const char* name) {
    const auto reply = Owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  void Ended() {
    hangUp_.setEnabled(false);
    Disarm();
    if (SessionEnded) SessionEnded();
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t suspendType_ = XCB_ATOM_NONE;
  QSocketNotifier hangUp_;
};

}  // namespace

std::unique_ptr<TIdleWatch> OpenX11Idle(std::chrono::milliseconds delay) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) || !Present(connection, &xcb_screensaver_id)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<TX11Idle>(delay, connection);
}
