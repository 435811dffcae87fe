// The outputs that follow an analysis pass besides the reports, the
// overlay picture and the depth profile, fed by one PassObserver.
#pragma once

#include "analysis/driver.h"
#include "analysis/overlay.h"
#include "analysis/profile.h"

struct PassOutputs {
  OverlayPicture* overlay = nullptr;  // nullptr: no picture
  DepthProfile* profile = nullptr;    // nullptr: no profile
  PassObserver observer;              // for AnalysisHooks::pass
};

// Points outputs.observer at whichever of the two are set (none: an
// observer that does nothing).
void connectPassOutputs(PassOutputs& outputs);
