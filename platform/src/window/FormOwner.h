// What the forms are told by the application that owns them (Application.h): the
// application's platform state makes it, and the application keeps it up to date,
// so a form asks nothing of the application. Without one a form has a window of
// its own, its closing ends nothing and window lists show no name.
#pragma once

#include <string>

#include "Current.h"
#include "Host.h"

class TForm;

struct TFormOwner final : TCurrent<TFormOwner> {
  // The window forms made from now on are drawn into, owned by another program;
  // 0 for a window of each form's own.
  TWindowId hostWindow = 0;
  // What task bars and window lists call the forms' windows, UTF-8.
  std::string listedName;
  // The form whose window's closing, or destruction by another client, ends the
  // message loop.
  const TForm* mainForm = nullptr;
};
