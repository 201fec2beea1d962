#include "Form.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "ControlsImpl.h"
#include "EventGuard.h"
#include "FormOwner.h"
#include "HostWindow.h"
#include "KeyboardHold.h"
#include "Keys.h"
#include "Monitors.h"
#include "QtLook.h"
#include "Surface.h"
#include "Termination.h"
#include "Unicode.h"
#include "Wayland.h"

class TForm::Impl {
 public:
  explicit Impl(TForm* form);
  ~Impl();

  // A key that arrived on the drawing surface enters the widgets as any other key.
  void KeyFromSurface(QKeyEvent* event);
  void KeyPress(QKeyEvent* event);
  void MouseDown(QMouseEvent* event);
  void Paint();
  void Resized();
  void Moved();
  // Where the drawing surface goes in the client area.
  QRect SurfaceBounds() const;
  void PlaceSurface();
  void Closed();
  // Makes the form a child of the host window that fills it and follows its size.
  void EmbedIn(TWindowId host);
  // The opacity of every window of the form, 0 (transparent) to 255.
  void SetOpacity(std::uint8_t opacity);

  TForm* form;
  QWidget* widget;
  TFormSurface* surface;
  QWidget* container = nullptr;  // holds the surface, but on Wayland
  std::unique_ptr<QAbstractNativeEventFilter> windowDestroyed;
  std::unique_ptr<THostWindow> host;           // set while another program owns the window
  std::unique_ptr<TMonitorSurfaces> monitors;  // the other monitors' surfaces
  TKeyboardHold keyboard;                      // while it covers the screen
};

namespace {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm::Impl* impl) : impl_(impl) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    impl_->Resized();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Keys a focused control did not use travel up to here; they are not the form's.
    // NOTE: The window's own focus counts, not Qt's: Qt has none while the window manager
    // has not made the window active, as when a frame switch made it anew.
    QWidget* focus = focusWidget();
    if (focus && focus != this) return QWidget::keyPressEvent(event);
    impl_->KeyPress(event);
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    impl_->Moved();
  }
  void mousePressEvent(QMouseEvent* event) override { impl_->MouseDown(event); }
  // Qt turns the second press of a double click into this event.
  void mouseDoubleClickEvent(QMouseEvent* event) override { impl_->MouseDown(event); }
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    impl_->Closed();
  }

 private:
  TForm::Impl* impl_;
};

// NOTE: Another client may destroy the form's window; Qt does not notice and goes on
// with a form that shows nothing.
class WindowDestroyedFilter : public QAbstractNativeEventFilter {
 public:
  explicit WindowDestroyedFilter(TForm::Impl* impl) : impl_(impl) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId window = impl_->widget->internalWinId();
    if (window != 0 && destroyed->window == window) impl_->Closed();
    return false;
  }

 private:
  TForm::Impl* impl_;
};

TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    case Qt::BackButton: return mbExtra1;
    default: return mbExtra2;
  }
}

TShiftState ShiftOf(const QMouseEvent* event) {
  const auto m = event->modifiers();
  return (m & Qt::ShiftModifier ? ssShift : 0) | (m & Qt::AltModifier ? ssAlt : 0) |
         (m & Qt::ControlModifier ? ssCtrl : 0) |
         (event->type() == QEvent::MouseButtonDblClick ? ssDouble : 0);
}

// What task bars and window lists call the form's window: the application title.
QString ListedName() {
  const TFormOwner* owner = TFormOwner::Current();
  return owner ? QString::fromStdString(owner->listedName) : QString();
}

}  // namespace

TForm::Impl::Impl(TForm* owner)
    : form(owner), widget(new FormWidget(this)), surface(new TFormSurface(*widget)) {
  surface->OnPaint = [this] { Paint(); };
  surface->OnMouseDown = [this](QMouseEvent* event) { MouseDown(event); };
  surface->OnKeyPress = [this](QKeyEvent* event) { KeyFromSurface(event); };
  // On Wayland the surface is a window of its own that the form's window holds.
  if (!OnWayland()) {
    container = QWidget::createWindowContainer(surface, widget);
    container->setFocusPolicy(Qt::NoFocus);
    container->lower();
  }
  widget->setAttribute(Qt::WA_InputMethodEnabled, false);
  // The drawing surface covers the whole client area, so the form's own background
  // is never seen; painting it would cost a backing store as large as the window,
  // shared with the X server. Qt makes one only once a control is painted.
  widget->setAttribute(Qt::WA_NoSystemBackground);
  // On Wayland the surface is a part of the window's own surface, blended over it
  // by its alpha: the window under it is transparent, so the desktop shows.
  if (OnWayland()) widget->setAttribute(Qt::WA_TranslucentBackground);
  windowDestroyed = std::make_unique<WindowDestroyedFilter>(this);
  QCoreApplication::instance()->installNativeEventFilter(windowDestroyed.get());
  monitors = std::make_unique<TMonitorSurfaces>(*surface, [owner] { owner->MonitorsChanged(); });
}

TForm::Impl::~Impl() {
  QCoreApplication::instance()->removeNativeEventFilter(windowDestroyed.get());
  if (!container) delete surface;
  delete widget;
}

// The surface holds the keyboard while the sky shows; its keys go where the form's
// own keys go, and FormWidget::keyPressEvent sorts out whose they are.
void TForm::Impl::KeyFromSurface(QKeyEvent* event) {
  QWidget* focus = widget->focusWidget();
  QCoreApplication::sendEvent(focus ? focus : widget, event);
}

void TForm::Impl::KeyPress(QKeyEvent* event) {
  char key = 0;
  if (!CharacterOf(event, key) || !form->OnKeyPress) return;
  RunGuarded([&] { form->OnKeyPress(key); });
}

void TForm::Impl::MouseDown(QMouseEvent* event) {
  if (!form->OnMouseDown) return;
  const QPoint at = widget->mapFromGlobal(event->globalPosition().toPoint());
  RunGuarded([&] { form->OnMouseDown(ButtonOf(event->button()), ShiftOf(event), at.x(), at.y()); });
}

void TForm::Impl::Paint() {
  if (form->OnPaint) RunGuarded([&] { form->OnPaint(); });
}

void TForm::Impl::Resized() {
  PlaceSurface();
  if (form->OnResize) RunGuarded([&] { form->OnResize(); });
}

// A window manager may put a full-screen window on a monitor of its choosing (sway
// puts it on the focused one): the other monitors' surfaces follow the form there.
void TForm::Impl::Moved() {
  PlaceSurface();
  form->FrameMayHaveArrived();
  form->CoverMonitors();
}

// On Wayland the form's window holds the surface at its corner (Surface.h).
void TForm::Impl::PlaceSurface() {
  if (container) {
    container->setGeometry(SurfaceBounds());
  } else {
    surface->resize(SurfaceBounds().size());
  }
}

// The whole client area, unless it is larger than the desktop (another client
// may make it 32767 pixels square); then, as in a host's window, the part on the
// desktop (or, when none is, its top-left corner no larger than the desktop): the
// X server takes no frame of 4 GB, and a surface that size would cost its memory
// for nothing anyone can see.
QRect TForm::Impl::SurfaceBounds() const {
  const QRect whole = widget->rect();
  const QScreen* screen = widget->screen();
  if (host || !screen) return whole;
  const QRect desktop = screen->virtualGeometry();
  if (whole.width() <= desktop.width() && whole.height() <= desktop.height()) return whole;
  const QRect shown = whole.intersected(desktop.translated(-widget->mapToGlobal(QPoint(0, 0))));
  return shown.isEmpty() ? QRect({0, 0}, whole.size().boundedTo(desktop.size())) : shown;
}

void TForm::Impl::SetOpacity(std::uint8_t opacity) {
  surface->SetOpacity(opacity);
  monitors->SetOpacity(opacity);
  if (!OnWayland()) widget->setWindowOpacity(opacity / 255.0);
}

// NOTE: exit, not quit: quit first asks every window to close, and Qt refuses that to
// a window inside another program's window, so the loop would go on.
void TForm::Impl::Closed() {
  const TFormOwner* owner = TFormOwner::Current();
  if (owner && owner->mainForm == form) QCoreApplication::exit(0);
}

void TForm::Impl::EmbedIn(TWindowId id) {
  host = std::make_unique<THostWindow>(
      id, [this](QSize size) { widget->setGeometry(host->FormBounds(size)); });
  // Keys and clicks are the host's: they pass through to its window. On the root
  // window the form would be a top-level that a window manager takes over, frames
  // and lists: it stays out of the manager's hands.
  widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
  surface->setFlags(surface->flags() | Qt::WindowTransparentForInput |
                    Qt::WindowDoesNotAcceptFocus);
  widget->winId();
  widget->windowHandle()->setParent(host->Window());
  widget->setGeometry(host->FormBounds(host->Size()));
}

TForm::TForm() : Canvas(&canvas_), impl_(std::make_unique<Impl>(this)) {
  canvas_.Handle = impl_->surface;
  SetColor(clBlack);
  const TFormOwner* owner = TFormOwner::Current();
  if (const TWindowId host = owner ? owner->hostWindow : 0) {
    impl_->EmbedIn(host);
  } else {
    ApplyWindowFlags();
    impl_->widget->resize(width_, height_);
  }
  TWinControl::Impl::Of(*this) = {impl_->widget, impl_->widget};
}

bool TForm::Hosted() const { return impl_->host != nullptr; }

// The controls go first: the window's widget takes theirs with it.
TForm::~TForm() { DestroyControls(); }

void TForm::DoCreate() {
  if (created_) return;
  created_ = true;
  if (OnCreate) RunGuarded(OnCreate);
}

void TForm::DoDestroy() {
  if (destroyed_ && !(destroying_ && DisplayLost())) return;
  destroyed_ = true;
  destroying_ = true;
  if (OnDestroy) RunGuarded(OnDestroy);
  destroying_ = false;
}

void TForm::Show() {
  shown_ = true;
  ShowControls();
  if (Hosted()) {
    // Below the host's other children: on the root window, the other programs'
    // windows stay above the sky, as above a desktop's background.
    // NOTE: Lowered before it is mapped: lowered right after, xcompmgr at times
    // showed nothing of it.
    impl_->widget->lower();
    impl_->widget->show();
    return;
  }
  // In place before it first maps: the drawing surface takes a picture of what the
  // window is about to cover.
  if (windowState_ == wsNormal) ApplyBounds();
  ShowInState();
  NameForWindowLists();
  impl_->widget->raise();
  impl_->widget->activateWindow();
  impl_->widget->setFocus(Qt::ActiveWindowFocusReason);
}

// NOTE: Hidden, not closed: closing destroys the native windows, and a report shown
// during the shutdown would have Qt make them again (activating the report names
// the window that last had the focus), windows that nothing then destroys.
void TForm::Close() {
  impl_->widget->hide();
  impl_->keyboard.HoldFor(0);
  impl_->monitors->Hide();
  impl_->Closed();
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  ShowName();
}

// The caption shows only in a frame; a window without one is named as the window
// lists name it, by the application title.
void TForm::ShowName() {
  impl_->widget->setWindowTitle(borderStyle_ == bsNone ? ListedName() : ToQString(caption_));
}

// A Wayland client neither places its windows nor learns where they are: the
// bounds it was given stand.
int TForm::Left() const {
  return shown_ && !OnWayland() ? impl_->widget->frameGeometry().x() : left_;
}
int TForm::Top() const {
  return shown_ && !OnWayland() ? impl_->widget->frameGeometry().y() : top_;
}
int TForm::Width() const { return shown_ ? impl_->widget->frameGeometry().width() : width_; }
int TForm::Height() const { return shown_ ? impl_->widget->frameGeometry().height() : height_; }
int TForm::ClientWidth() const { return impl_->widget->width(); }
int TForm::ClientHeight() const { return impl_->widget->height(); }

void TForm::SetLeft(int left) {
  left_ = left;
  ApplyBounds();
}
void TForm::SetTop(int top) {
  top_ = top;
  ApplyBounds();
}
void TForm::SetWidth(int width) {
  width_ = width;
  ApplyBounds();
}
void TForm::SetHeight(int height) {
  height_ = height;
  ApplyBounds();
}

void TForm::SetClientWidth(int width) {
  const QWidget* w = impl_->widget;
  SetWidth(width + (shown_ ? w->frameGeometry().width() - w->width() : 0));
}

void TForm::SetClientHeight(int height) {
  const QWidget* w = impl_->widget;
  SetHeight(height + (shown_ ? w->frameGeometry().height() - w->height() : 0));
}

void TForm::SetMinClientSize(int width, int height) {
  if (Hosted()) return;
  impl_->widget->setMinimumSize(width, height);
}

void TForm::ApplyBounds() {
  if (Hosted()) return;
  QWidget* w = impl_->widget;
  if (!shown_) {
    w->resize(width_, height_);
    return;
  }
  if (WindowState() != wsNormal) return;
  // NOTE: A frameless window's bounds are its own, whatever frame Qt still counts from
  // before the frame was switched off.
  if (borderStyle_ == bsNone) {
    awaitingFrame_ = false;
    w->setGeometry(left_, top_, std::max(1, width_), std::max(1, height_));
    return;
  }
  const QSize frame = w->frameGeometry().size() - w->size();
  // The bounds are outer bounds; a frame the window manager has not drawn yet has
  // no size, so they are applied again once it has one.
  awaitingFrame_ = frame.isNull();
  w->move(left_, top_);
  w->resize(std::max(1, width_ - frame.width()), std::max(1, height_ - frame.height()));
}

void TForm::FrameMayHaveArrived() {
  const QWidget* w = impl_->widget;
  if (!awaitingFrame_ || w->frameGeometry().size() == w->size()) return;
  ApplyBounds();
}

void TForm::SetBorderStyle(TBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  if ((style == fsStayOnTop) == stayOnTop_) return;
  stayOnTop_ = style == fsStayOnTop;
  ApplyWindowFlags();
}

bool TForm::ApplyWindowFlags() {
  if (Hosted()) return false;
  Qt::WindowFlags flags = Qt::Window;
  if (borderStyle_ == bsNone) flags |= Qt::FramelessWindowHint;
  if (stayOnTop_) flags |= Qt::WindowStaysOnTopHint;
  // No role of Qt's own: the window goes on the overlay layer (Wayland.h).
  if (Overlaid()) flags |= Qt::BypassWindowManagerHint;
  QWidget* w = impl_->widget;
  if (w->windowFlags() == flags) return false;
  ShowName();
  // NOTE: Qt hides a window whose flags change and makes its native window anew; the
  // window manager reads the new decorations when it is shown again.
  const bool wasVisible = w->isVisible();
  impl_->surface->LeaveWindow();
  w->setWindowFlags(flags);
  if (!wasVisible) return false;
  ShowInState();
  NameForWindowLists();
  w->activateWindow();
  return true;
}

// Full screen on Wayland, where the compositor offers an overlay layer: there the
// desktop shows through the fade, full-screen windows included.
bool TForm::Overlaid() const {
  return !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone && OnWayland() &&
         OverlayOffered();
}

// Task bars and window lists show the application title, while the frame shows
// the caption. Qt sets only the EWMH icon name; WM_ICON_NAME is set here, on
// every native window the form gets.
void TForm::NameForWindowLists() {
  QWidget* w = impl_->widget;
  const QString title = ListedName();
  w->setWindowIconText(title);
  xcb_connection_t* c = XConnection();
  if (!c || !w->internalWinId()) return;
  constexpr std::string_view kUtf8 = "UTF8_STRING";
  xcb_intern_atom_reply_t* utf8 =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, kUtf8.size(), kUtf8.data()), nullptr);
  if (!utf8) return;
  const QByteArray name = title.toUtf8();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->internalWinId()),
                      XCB_ATOM_WM_ICON_NAME, utf8->atom, 8, static_cast<std::uint32_t>(name.size()),
                      name.constData());
  std::free(utf8);
  xcb_flush(c);
}

TWindowState TForm::WindowState() const {
  if (!shown_ || Hosted()) return windowState_;
  const Qt::WindowStates state = impl_->widget->windowState();
  return state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  const bool changes = state != WindowState();
  windowState_ = state;
  if (shown_ && changes) ShowInState();
}

void TForm::ShowInState() {
  if (Hosted() || ApplyWindowFlags()) return;
  QWidget* w = impl_->widget;
  if (windowState_ == wsMaximized) {
    // Without a window manager nobody else resizes the window, so cover the
    // screen ourselves; with one, the full-screen state does the same.
    if (borderStyle_ == bsNone) {
      w->setGeometry(w->screen()->geometry());
      if (Overlaid() && !w->isVisible()) {
        w->winId();
        PutOnOverlay(*w->windowHandle(), w->screen(), true);
      }
      w->showFullScreen();
    } else {
      w->setGeometry(w->screen()->availableGeometry());
      w->showMaximized();
    }
  } else {
    if (w->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) {
      w->showNormal();
    } else {
      w->show();
    }
    ApplyBounds();
  }
  CoverMonitors();
  impl_->keyboard.HoldFor(FullScreen() ? w->internalWinId() : 0);
}

namespace {

TSize DeviceSize(QSize logical, qreal ratio) {
  return {static_cast<int>(logical.width() * ratio), static_cast<int>(logical.height() * ratio)};
}

}  // namespace

// Asked for rather than reached: a frame drawn while the window manager has yet
// to resize the window, or a monitor's surface has yet to appear, still covers
// what they will show.
std::vector<TSize> TForm::DrawingSizes() const {
  const bool coverScreen = !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone;
  std::vector<TSize> sizes;
  // Before it is shown, the window's size is the designed one, not the monitor's.
  if (shown_ || !coverScreen) {
    const QSize client = impl_->surface->ClientSize();
    sizes.push_back({client.width(), client.height()});
  }
  for (const auto& surface : impl_->monitors->Surfaces()) {
    sizes.push_back(DeviceSize(surface->size(), surface->devicePixelRatio()));
  }
  if (coverScreen) {
    for (const QScreen* monitor : QGuiApplication::screens()) {
      sizes.push_back(DeviceSize(monitor->geometry().size(), monitor->devicePixelRatio()));
    }
  }
  return sizes;
}

bool TForm::FullScreen() const {
  return shown_ && !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone &&
         impl_->widget->isVisible();
}

// The monitor the form is on is the one its window is on now: Qt updates the
// widget's screen only after it has told it of the move.
void TForm::CoverMonitors() {
  QWidget* w = impl_->widget;
  QScreen* own = QGuiApplication::screenAt(w->geometry().center());
  impl_->monitors->Cover(FullScreen() ? (own ? own : w->screen()) : nullptr);
}

// A monitor came, went or moved.
// NOTE: The window system leaves the form where it was, perhaps off every monitor
// now, while Qt counts it on the one it moved it to.
void TForm::MonitorsChanged() {
  const QWidget* w = impl_->widget;
  if (FullScreen() && w->geometry() != w->screen()->geometry()) {
    ShowInState();
  } else {
    CoverMonitors();
  }
}

void TForm::SetColor(TColor color) {
  QPalette palette = impl_->widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  impl_->widget->setPalette(palette);
}

void TForm::SetFont(const TFont& font) { impl_->widget->setFont(ToQFont(font)); }

void TForm::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (DisplayLost()) return;
  if (cursor == crNone) {
    const QCursor blank = HiddenPointer();
    impl_->widget->setCursor(blank);
    impl_->surface->setCursor(blank);
    impl_->monitors->SetCursor(&blank);
  } else {
    impl_->widget->unsetCursor();
    impl_->surface->unsetCursor();
    impl_->monitors->SetCursor(nullptr);
  }
}

void TForm::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  ApplyOpacity();
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
  alphaBlendValue_ = value;
  ApplyOpacity();
}

// Opacity is a top-level window's: in a host's window the host does any fading. A
// compositing manager blends the windows by their property; where none runs, each
// drawing surface blends its own frames.
void TForm::ApplyOpacity() {
  if (!Hosted()) impl_->SetOpacity(alphaBlend_ ? alphaBlendValue_ : 255);
}
