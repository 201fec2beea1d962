#include "Host.h"

#include <xcb/xcb.h>

#include <charconv>

#include "XConnection.h"

namespace {

constexpr TWindowId kMaxWindowId = 0xFFFFFFFF;

// A child the window manager destroys meanwhile answers with an error: no reply.
std::optional<xcb_window_t> VirtualRootNamedBy(xcb_connection_t* c, xcb_window_t child) {
  const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, child, XAtom("__SWM_VROOT"), XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != 4) {
    return std::nullopt;
  }
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

std::optional<TWindowId> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  TWindowId id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id, base);
  if (text.empty() || error != std::errc() || stop != end || id == 0) return std::nullopt;
  // X window ids are 32 bits on the wire: a longer one would name another window.
  if (id > kMaxWindowId) return std::nullopt;
  return id;
}

TWindowId RealRootWindow() { return XRoot(); }

std::optional<TWindowId> VirtualRootWindow() {
  xcb_connection_t* c = XConnection();
  if (!c) return std::nullopt;
  const XReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, XRoot()), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {
    if (const auto vroot = VirtualRootNamedBy(c, children[i])) return *vroot;
  }
  return std::nullopt;
}

// A window that is not there answers with an error, which comes back here.
bool WindowExists(TWindowId window) {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  const XReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr));
  return attributes != nullptr;
}
