// Skyturn: a night sky that turns slowly on the whole screen.
#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "Form1.h"

int main() {
  Application->Initialize();
  if (const char* host = std::getenv("XSCREENSAVER_WINDOW")) {
    const auto id = ParseWindowId(host);
    if (!id || !WindowExists(*id)) {
      std::fprintf(stderr, "skyturn: no window %s\n", host);
      return 1;
    }
    Application->SetHostWindow(*id);
  }
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
