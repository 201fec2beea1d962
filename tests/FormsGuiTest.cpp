// The application's forms: it owns those it creates, runs a form's start-up as it
// creates it and its shutdown before it frees it, and keeps none whose
// constructor threw.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Form.h"
#include "TestSupport.h"

namespace {

std::vector<std::string> events;

class Recording : public TForm {
 public:
  Recording() {
    OnCreate = [] { events.emplace_back("start-up"); };
    OnDestroy = [] { events.emplace_back("shutdown"); };
  }
  ~Recording() override { events.emplace_back("freed"); }
};

class Refusing : public TForm {
 public:
  Refusing() { throw std::runtime_error("refused"); }
};

TEST(FormsTest, TheApplicationOwnsTheFormsItCreates) {
  events.clear();
  Recording* first = nullptr;
  Recording* second = nullptr;
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), first);
  EXPECT_EQ(events, (std::vector<std::string>{"start-up", "start-up"}));

  events.clear();
  Application->DestroyForm(first);
  EXPECT_EQ(events, (std::vector<std::string>{"shutdown", "freed"}));
  EXPECT_EQ(Application->MainForm(), second);
  Application->DestroyForm(second);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(FormsTest, AFormWhoseConstructorThrowsIsNotKept) {
  Refusing* form = nullptr;
  EXPECT_THROW(Application->CreateForm(form), std::runtime_error);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
