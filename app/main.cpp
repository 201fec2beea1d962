// Skyturn: a night sky that turns slowly on the whole screen.
#include "Application.h"
#include "Form1.h"

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
