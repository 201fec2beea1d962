// What every form gets of the application, which fills it in as it starts.
#include "Form.h"

TFormOwner& TForm::Owner() {
  static TFormOwner owner;
  return owner;
}
