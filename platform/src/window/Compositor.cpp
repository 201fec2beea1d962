#include "Compositor.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Termination.h"

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

}  // namespace

bool UnderXwayland() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  constexpr std::string_view kName = "XWAYLAND";
  const ReplyPtr<xcb_query_extension_reply_t> extension(
      xcb_query_extension_reply(c, xcb_query_extension(c, kName.size(), kName.data()), nullptr));
  if (extension && extension->present) return true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  }
  return false;
}

bool FullScreenPerMonitor() {
  xcb_connection_t* c = XConnection();
  return !c || !UnderXwayland() || WindowManagerSupports(c, "_NET_WM_FULLSCREEN_MONITORS");
}
