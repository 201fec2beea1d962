#include "EventGuard.h"

#include <QMessageBox>
#include <cstdio>
#include <string_view>
#include <utility>

#include "LostDisplay.h"
#include "SysUtils.h"
#include "Unicode.h"

namespace {

void ShowMessageBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok);
  // The program's window stays on top of everything; its reports must show above it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

// An error's text as a report shows it: windows-1251, but for the file name at
// its end, with a full stop added when the last character sorts after one.
QString ShownText(const std::exception& error) {
  const std::string_view message = error.what();
  const auto* named = dynamic_cast<const Exception*>(&error);
  const std::string_view name = named ? named->FileName() : std::string_view();
  QString text = ToQString(message.substr(0, message.size() - name.size())) + ShownFileName(name);
  if (!text.isEmpty() && text.back() > u'.') text += u'.';
  return text;
}

}  // namespace

TEventGuard::TEventGuard() : reporter_(ShowMessageBox) {}

void TEventGuard::SetReporter(TReporter reporter) {
  reporter_ = reporter ? std::move(reporter) : ShowMessageBox;
}

void TEventGuard::Report(const std::exception& error) {
  const std::string text = ShownText(error).toStdString();
  // The report's text is the system's own; the file it is about goes beside it.
  // A text that ends with the file's name names it already.
  const auto* about = dynamic_cast<const Exception*>(&error);
  const std::string file = about ? about->File() : std::string();
  const std::string where = about && about->FileName().empty() ? file + ": " : "";
  const auto* io = dynamic_cast<const EInOutError*>(&error);
  const std::string words = io && !io->SystemWords.empty() ? " (" + io->SystemWords + ")" : "";
  if (!file.empty()) {
    std::fprintf(stderr, "%s: %s%s%s\n", title_.c_str(), where.c_str(), text.c_str(),
                 words.c_str());
  }
  // Timers go on while a report waits for its OK; a fault that repeats on every
  // tick would otherwise stack reports faster than anyone can close them.
  if (reporting_ || silenced_ || DisplayLost()) {
    if (file.empty()) {
      std::fprintf(stderr, "%s: %s%s\n", title_.c_str(), text.c_str(), words.c_str());
    }
    return;
  }
  reporting_ = true;
  reporter_(title_, text);
  reporting_ = false;
}

void RunGuarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    if (TEventGuard* guard = TEventGuard::Current()) guard->Report(error);
  }
}

bool RunIsOver() {
  const TEventGuard* guard = TEventGuard::Current();
  return guard && guard->RunIsOver();
}
