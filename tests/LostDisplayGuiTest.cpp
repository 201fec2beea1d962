// The watch on the display, on a real X server: while it lives it keeps Qt's
// word of a broken X connection to itself and passes every other message on;
// as it goes it puts back the hooks that were there before it.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include "LostDisplay.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

std::vector<std::string> heard;

void Hear(QtMsgType, const QMessageLogContext&, const QString& message) {
  heard.push_back(message.toStdString());
}

int BrokenConnectionBefore(Display*) { return 0; }

// Qt's and Xlib's hooks as the test sets them, and as they were before it.
class Hooks : public testing::Test {
 protected:
  void SetUp() override {
    heard.clear();
    qtBefore_ = qInstallMessageHandler(Hear);
    xlibBefore_ = XSetIOErrorHandler(BrokenConnectionBefore);
  }
  void TearDown() override {
    qInstallMessageHandler(qtBefore_);
    XSetIOErrorHandler(xlibBefore_);
  }

 private:
  QtMessageHandler qtBefore_ = nullptr;
  XIOErrorHandler xlibBefore_ = nullptr;
};

TEST_F(Hooks, AWatchKeepsTheBrokenConnectionToItselfAndPassesTheRestOn) {
  TDisplayWatch watch;
  watch.Watch([] { FAIL() << "the display is there"; });
  qWarning("The X11 connection broke (error 1). Did the X11 server die?");
  qWarning("another message");
  EXPECT_EQ(heard, std::vector<std::string>{"another message"});
  EXPECT_FALSE(DisplayLost());
}

TEST_F(Hooks, AWatchThatGoesPutsBackTheHooksBeforeIt) {
  {
    TDisplayWatch watch;
    watch.Watch([] {});
    const XIOErrorHandler during = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(during);
    EXPECT_NE(during, BrokenConnectionBefore);
  }
  EXPECT_EQ(XSetIOErrorHandler(BrokenConnectionBefore), BrokenConnectionBefore);
  qWarning("The X11 connection broke (error 1). Did the X11 server die?");
  EXPECT_EQ(heard.size(), 1U) << "the handler before the watch hears Qt again";
}

}  // namespace
