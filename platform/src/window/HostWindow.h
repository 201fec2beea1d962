// The Qt side of a window that another program owns: a stand-in QWindow for the
// form to be a child of, and a watch on the host's size. (When the host goes, the
// X server takes the form's window with it, which the form notices itself.)
// NOTE: Qt does not follow a foreign window, so the host's own X events are read
// here.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

#include "Host.h"
#include "XEvents.h"

class QWindow;

class THostWindow {
 public:
  THostWindow(TWindowId id, std::function<void(QSize)> resized);
  ~THostWindow();
  THostWindow(const THostWindow&) = delete;
  THostWindow& operator=(const THostWindow&) = delete;

  QWindow* Window() const { return window_.get(); }
  QSize Size() const;
  // Where the form goes, in the window's own coordinates, when the window is this
  // size: all of it, unless it is larger than the screen; then the part on the
  // screen (or, when none is, its top-left corner no larger than the screen), as
  // a surface that size would cost its memory for nothing anyone can see. A
  // window no larger than the screen is filled whole wherever it is: moved with
  // the window that holds it (a preview in a dialogue), it hears of no move.
  QRect FormBounds(QSize size) const;

 private:
  TWindowId id_;
  std::unique_ptr<QWindow> window_;
  TXWindowEvents events_;
};
