// What the form's window is called: in its frame, the caption; in task bars and
// window lists, the application title.
#include <xcb/xcb.h>

#include "FormImpl.h"
#include "FormOwner.h"
#include "Unicode.h"
#include "XConnection.h"

namespace {

// What task bars and window lists call the form's window: the application title.
QString ListedName() {
  const TFormOwner* owner = TFormOwner::Current();
  return owner ? QString::fromStdString(owner->listedName) : QString();
}

}  // namespace

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  ShowName();
}

// The caption shows only in a frame; a window without one is named as the window
// lists name it, by the application title.
void TForm::ShowName() {
  impl_->widget->setWindowTitle(borderStyle_ == bsNone ? ListedName() : ToQString(caption_));
}

// Task bars and window lists show the application title, while the frame shows
// the caption. Qt sets only the EWMH icon name; WM_ICON_NAME is set here, on
// every native window the form gets.
void TForm::NameForWindowLists() {
  QWidget* w = impl_->widget;
  const QString title = ListedName();
  w->setWindowIconText(title);
  xcb_connection_t* c = XConnection();
  const xcb_atom_t utf8 = XAtom("UTF8_STRING");
  if (!c || !w->internalWinId() || utf8 == XCB_ATOM_NONE) return;
  const QByteArray name = title.toUtf8();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->internalWinId()),
                      XCB_ATOM_WM_ICON_NAME, utf8, 8, static_cast<std::uint32_t>(name.size()),
                      name.constData());
  xcb_flush(c);
}
