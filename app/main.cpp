// filum: the interactive program.
#include "app/settings.h"
#include "app/state.h"
#include "platform/system.h"

int main() {
  initState();
  loadSettings();
  exitWithCode(0);
}
