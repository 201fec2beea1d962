#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "ControlsImpl.h"
#include "EventGuard.h"
#include "Unicode.h"

namespace {

constexpr int kButtonWidth = 15;

class SpinField : public QLineEdit {
 public:
  SpinField(QWidget* parent, TSpinEdit* spin) : QLineEdit(parent), spin_(spin) {
    // Connected before the change event, so that it is up to date when that runs.
    connect(this, &QLineEdit::textChanged, [this](const QString& text) { shown = text; });
  }

  // NOTE: The text before the edit that the validator is looking at: Qt shows the
  // validator only the new text, and text() already returns it.
  QString shown;
  bool settingText = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Up) return RunGuarded([this] { spin_->UpClick(); });
    if (event->key() == Qt::Key_Down) return RunGuarded([this] { spin_->DownClick(); });
    QLineEdit::keyPressEvent(event);
  }

 private:
  TSpinEdit* spin_;
};

// Lets through what may be typed: signs and digits, and no more characters than
// the limit (text the program sets is not limited, and a longer text may shrink).
class TypedText : public QValidator {
 public:
  TypedText(SpinField* edit, const TSpinEdit* spin) : QValidator(edit), edit_(edit), spin_(spin) {}

  State validate(QString& input, int&) const override {
    // NOTE: Qt reverts a typed change only while the text before it was acceptable, so
    // the program's own text must always be.
    if (edit_->settingText) return Acceptable;
    for (const QChar c : input) {
      if (!c.isDigit() && c != u'-' && c != u'+') return Invalid;
    }
    const int limit = spin_->MaxLength();
    if (limit > 0 && input.size() > limit && input.size() > edit_->shown.size()) return Invalid;
    return Acceptable;
  }

 private:
  const SpinField* edit_;
  const TSpinEdit* spin_;
};

// The edit field is made when the control is first shown: a field lays out its
// text as it is made, and the first text laid out starts fontconfig and loads
// the fonts, which a program whose controls stay hidden never needs.
class SpinWidget : public QWidget {
 public:
  explicit SpinWidget(QWidget* parent)
      : QWidget(parent), up(new QToolButton(this)), down(new QToolButton(this)) {
    for (QToolButton* b : {up, down}) {
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
    }
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
  }

  void MakeField(TSpinEdit* spin, const QString& text) {
    edit = new SpinField(this, spin);
    edit->setFrame(true);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setText(text);
    setFocusProxy(edit);
    PlaceField();
    edit->show();
  }

  SpinField* edit = nullptr;  // until first shown
  QToolButton* up;
  QToolButton* down;

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int half = height() / 2;
    PlaceField();
    up->setGeometry(width() - kButtonWidth, 0, kButtonWidth, half);
    down->setGeometry(width() - kButtonWidth, half, kButtonWidth, height() - half);
  }

 private:
  void PlaceField() {
    if (edit) edit->setGeometry(0, 0, width() - kButtonWidth, height());
  }
};

SpinWidget* SpinOf(const TSpinEdit& spin) { return static_cast<SpinWidget*>(WidgetOf(spin)); }
SpinField* EditOf(const TSpinEdit& spin) { return SpinOf(spin)->edit; }

}  // namespace

TSpinEdit::TSpinEdit(const TControlSite& site)
    : TControl(site, Wrapping(std::make_unique<SpinWidget>(ContainerOf(site.Parent())))) {
  SpinWidget* widget = SpinOf(*this);
  QObject::connect(widget->up, &QToolButton::clicked,
                   [this] { RunGuarded([this] { UpClick(); }); });
  QObject::connect(widget->down, &QToolButton::clicked,
                   [this] { RunGuarded([this] { DownClick(); }); });
}

void TSpinEdit::Shown() {
  SpinWidget* widget = SpinOf(*this);
  if (widget->edit) return;
  widget->MakeField(this, ToQString(text_));
  widget->edit->setValidator(new TypedText(widget->edit, this));
  QObject::connect(widget->edit, &QLineEdit::textChanged, [this] {
    if (OnChange) RunGuarded(OnChange);
  });
}

int TSpinEdit::Value() const {
  const std::string text = Text();
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first == '-') return minValue_;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return minValue_;
  return value;
}

int TSpinEdit::CheckValue(int value) const {
  if (maxValue_ == minValue_) return value;
  return value < minValue_ ? minValue_ : value > maxValue_ ? maxValue_ : value;
}

void TSpinEdit::Step(int delta) {
  const long long next = static_cast<long long>(Value()) + delta;
  SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void TSpinEdit::SetValue(int value) { SetText(std::to_string(CheckValue(value))); }

std::string TSpinEdit::Text() const {
  const SpinField* field = EditOf(*this);
  return field ? FromQString(field->text()) : text_;
}

void TSpinEdit::SetText(const std::string& text) {
  SpinField* field = EditOf(*this);
  if (!field) {
    if (text == text_) return;
    text_ = text;
    if (OnChange) RunGuarded(OnChange);
    return;
  }
  const QString qtext = ToQString(text);
  if (field->text() == qtext) return;
  const bool outer = field->settingText;  // a setter inside the change event nests
  field->settingText = true;
  field->setText(qtext);
  field->settingText = outer;
}
