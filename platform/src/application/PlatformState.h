// The platform's process-wide state, in one place: the application makes it as it
// is made, keeps it up to date (its title, its host window, its main form, the end
// of its run) and it goes with the application. The parts below reach their own
// pieces of it (TCurrent) and never the application.
#pragma once

#include "EventGuard.h"
#include "FormOwner.h"
#include "LostDisplay.h"
#include "MesaDriver.h"

struct TPlatformState {
  TEventGuard guard;
  TFormOwner forms;
  TMesaDriver mesa;
  TDisplayWatch display;
};
