// filum: the interactive program. Starts the terminal, shows the start-up
// screen and runs the menu loop; it ends only through exitProgram (or a
// fatal run-time error), both of which restore the terminal.
#include "app/analysisscreen.h"
#include "analysis/analysisdialog.h"
#include "app/program.h"
#include "core/state.h"
#include "files/filedialog.h"
#include "files/filenamedialog.h"
#include "files/filenames.h"
#include "graphics/thresholddialog.h"
#include "image/imageinfodialog.h"
#include "image/readerchoice.h"
#include "platform/screen/graphics.h"
#include "platform/os/system.h"
#include "platform/console/terminal.h"
#include "ui/notices.h"
#if FILUM_HAVE_SDL2
#include "platform/screen/sdl.h"
#endif

int main() {
  initState();
  if (!startTerminal()) exitWithCode(1);  // the reason is already on standard error
  installNoticeBoxes();
  installFileNameChecks(shellOutputs);
  menuActions.chooseImageFiles = chooseImageFiles;
  menuActions.readTiffHeader = readImageHeader;
  menuActions.imageInformation = imageInformationDialog;
  menuActions.thresholdDialog = thresholdDialog;
  imageOtsuThresholds = otsuWithPolarity;
  menuActions.analysisInformation = [] { analysisInformationDialog(shellOutputs); };
  menuActions.analyzeImage = [] { analyzeOnScreen(); };
  // the graphics window when the program was built with SDL2; without it
  // every graphics start finds no display
#if FILUM_HAVE_SDL2
  setGraphicsBackend(sdlGraphicsBackend());
#else
  setGraphicsBackend(noDisplayGraphicsBackend());
#endif
  initProgram();
  runMainLoop();
}
