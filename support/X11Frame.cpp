#include "support/X11Frame.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct TFreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFreeReply>;

struct TFrameAtoms {
  xcb_atom_t Extents = XCB_ATOM_NONE, Request = XCB_ATOM_NONE, Supported = XCB_ATOM_NONE;
};

// Atoms belong to the server: asked once, all three in one round trip.
const TFrameAtoms& FrameAtoms(xcb_connection_t* c) {
  static xcb_connection_t* asked = nullptr;
  static TFrameAtoms atoms;
  if (asked == c) return atoms;
  const char* names[] = {"_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED"};
  xcb_intern_atom_cookie_t cookies[3];
  for (int i = 0; i < 3; ++i)
    cookies[i] = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  xcb_atom_t* fields[] = {&atoms.Extents, &atoms.Request, &atoms.Supported};
  for (int i = 0; i < 3; ++i) {
    TReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
    *fields[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  asked = c;
  return atoms;
}

xcb_get_property_cookie_t AskExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  return xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
}

std::optional<QMargins> ExtentsOf(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  TReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, asked, nullptr));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 16) return std::nullopt;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // Stored as left, right, top, bottom.
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

std::optional<QMargins> StoredExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  return ExtentsOf(c, AskExtents(c, window, extents));
}

bool Supported(xcb_connection_t* c, xcb_window_t root, const TFrameAtoms& atoms) {
  if (atoms.Supported == XCB_ATOM_NONE) return false;
  TReply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, atoms.Supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!r || r->format != 32) return false;
  const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  const int count = xcb_get_property_value_length(r.get()) / 4;
  for (int i = 0; i < count; ++i)
    if (list[i] == atoms.Request) return true;
  return false;
}

struct TFrameWindow {
  xcb_connection_t* C = nullptr;
  xcb_window_t Win = XCB_WINDOW_NONE;
  TFrameAtoms Atoms;
};

std::optional<TFrameWindow> FrameWindow(const QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const auto win = static_cast<xcb_window_t>(window->internalWinId());
  if (!x11 || !win) return std::nullopt;
  TFrameWindow w{x11->connection(), win, FrameAtoms(x11->connection())};
  if (w.Atoms.Extents == XCB_ATOM_NONE || w.Atoms.Request == XCB_ATOM_NONE) return std::nullopt;
  return w;
}

// The window whose request was sent last; a request is sent once per window.
xcb_window_t gRequested = XCB_WINDOW_NONE;

// False when the manager does not know the request. The window's tree may
// have been asked for already, in the same round trip as something else.
bool SendRequest(const TFrameWindow& w, std::optional<xcb_query_tree_cookie_t> asked = std::nullopt) {
  if (w.Win == gRequested) {
    if (asked) xcb_discard_reply(w.C, asked->sequence);
    return true;
  }
  TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(w.C, asked ? *asked : xcb_query_tree(w.C, w.Win), nullptr));
  if (!tree || !Supported(w.C, tree->root, w.Atoms)) return false;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w.Win;
  ev.type = w.Atoms.Request;
  xcb_send_event(w.C, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(w.C);
  gRequested = w.Win;
  return true;
}

// The answer is kept with the window: placing a window asks for its frame a
// few times before it is on screen, and each look is a round trip.
constexpr const char* kAnsweredFrame = "pellomarAnsweredFrame";

std::optional<QMargins> KnownAnswer(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  const QVariant known = handle ? handle->property(kAnsweredFrame) : QVariant();
  if (!known.isValid()) return std::nullopt;
  return known.value<QMargins>();
}

// A later window given the same number must be asked again.
std::optional<QMargins> Answered(const QWidget* window, const TFrameWindow& w, std::optional<QMargins> frame) {
  if (w.Win == gRequested) gRequested = XCB_WINDOW_NONE;
  if (QWindow* handle = window->windowHandle(); handle && frame) handle->setProperty(kAnsweredFrame, QVariant::fromValue(*frame));
  return frame;
}

}  // namespace

void RequestWindowManagerFrame(const QWidget* window) {
  const auto w = FrameWindow(window);
  // Asked already: the answer is on its way or known.
  if (!w || w->Win == gRequested || KnownAnswer(window)) return;
  // Both looks in one round trip.
  const xcb_get_property_cookie_t stored = AskExtents(w->C, w->Win, w->Atoms.Extents);
  const xcb_query_tree_cookie_t tree = xcb_query_tree(w->C, w->Win);
  if (ExtentsOf(w->C, stored)) {
    xcb_discard_reply(w->C, tree.sequence);
    return;
  }
  SendRequest(*w, tree);
}

std::optional<QMargins> WindowManagerFrameIfAnswered(const QWidget* window) {
  const auto w = FrameWindow(window);
  if (!w) return std::nullopt;
  if (auto known = KnownAnswer(window)) return known;
  if (auto known = StoredExtents(w->C, w->Win, w->Atoms.Extents)) return Answered(window, *w, known);
  return std::nullopt;
}

std::optional<QMargins> AskWindowManagerFrame(const QWidget* window) {
  if (auto known = WindowManagerFrameIfAnswered(window)) return known;
  const auto w = FrameWindow(window);
  if (!w) return std::nullopt;
  // One wait per window: a manager that lists the request but ignores it costs once.
  static xcb_window_t unanswered = XCB_WINDOW_NONE;
  if (w->Win == unanswered || !SendRequest(*w)) return std::nullopt;
  // The answer is a property on the window; window managers set it at once,
  // mostly within a fraction of a millisecond, so the first looks come soon.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(250);
  do {
    if (auto answer = StoredExtents(w->C, w->Win, w->Atoms.Extents)) return Answered(window, *w, answer);
    const bool early = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5);
    std::this_thread::sleep_for(early ? std::chrono::microseconds(200) : std::chrono::microseconds(2000));
  } while (std::chrono::steady_clock::now() < deadline);
  unanswered = w->Win;
  return std::nullopt;
}
