#include "Form.h"

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "ControlsImpl.h"
#include "EventGuard.h"
#include "FormImpl.h"
#include "FormOwner.h"
#include "LostDisplay.h"
#include "QtLook.h"
#include "Wayland.h"
#include "WaylandChoice.h"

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
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WinIdChange) impl_->WindowChanged();
    return QWidget::event(event);
  }

 private:
  TForm::Impl* impl_;
};

}  // namespace

TForm::Impl::Impl(TForm* owner)
    : form(owner),
      widget(new FormWidget(this)),
      surface(new TFormSurface(*widget)),
      windowEvents([this](const TXEvent& event) {
        if (event.type == XCB_DESTROY_NOTIFY) Closed();
      }) {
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
  monitors = std::make_unique<TMonitorSurfaces>(*surface, [owner] { owner->MonitorsChanged(); });
}

TForm::Impl::~Impl() {
  if (!container) delete surface;
  delete widget;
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

void TForm::Impl::SetOpacity(std::uint8_t opacity) {
  surface->SetOpacity(opacity);
  monitors->SetOpacity(opacity);
  if (!OnWayland()) widget->setWindowOpacity(opacity / 255.0);
  if (focusChild) focusChild->SetFormOpaque(opacity == 255);
}

void TForm::Impl::WindowChanged() {
  windowEvents.Follow(static_cast<xcb_window_t>(widget->internalWinId()));
}

// NOTE: exit, not quit: quit first asks every window to close, and Qt refuses that to
// a window inside another program's window, so the loop would go on.
void TForm::Impl::Closed() {
  const TFormOwner* owner = TFormOwner::Current();
  if (owner && owner->mainForm == form) QCoreApplication::exit(0);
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
  impl_->FollowWithFocusChild(false);
  impl_->monitors->Hide();
  impl_->Closed();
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
