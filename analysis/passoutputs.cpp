/*
 * Passes the events of one analysis pass on to the overlay and the depth profile, whichever are
 * set. connectPassOutputs fills the observer, whose user pointer leads each callback back to its
 * PassOutputs. As that pointer refers to the structure holding the observer, a copied or moved
 * PassOutputs must be connected again.
 */
#include "analysis/passoutputs.h"

namespace {

PassOutputs& outputsOf(void* user) { return *static_cast<PassOutputs*>(user); }

void rowRead(void* user, uint32_t row, const uint8_t* bytes) {
  PassOutputs& o = outputsOf(user);
  if (o.overlay != nullptr) overlayRowRead(o.overlay, row, bytes);
}

void lineTracked(void* user, const AnalysisRun& run) {
  PassOutputs& o = outputsOf(user);
  if (o.overlay != nullptr) overlayLineTracked(o.overlay, run);
  if (o.profile != nullptr) profileLineTracked(o.profile, run);
}

void tagsJoined(void* user, uint32_t kept, uint32_t absorbed) {
  PassOutputs& o = outputsOf(user);
  if (o.overlay != nullptr) overlayTagsJoined(o.overlay, kept, absorbed);
  if (o.profile != nullptr) profileTagsJoined(o.profile, kept, absorbed);
}

void objectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  PassOutputs& o = outputsOf(user);
  if (o.overlay != nullptr) overlayObjectEnded(o.overlay, record, verdict, length);
  if (o.profile != nullptr) profileObjectEnded(o.profile, record, verdict, length);
}

}  // namespace

void connectPassOutputs(PassOutputs& outputs) {
  PassObserver& p = outputs.observer;
  // Reset first, so that connecting again drops callbacks left from outputs no longer set.
  p = PassObserver();
  p.user = &outputs;
  // The profile takes no row bytes, so only a picture needs this callback.
  if (outputs.overlay != nullptr) p.rowRead = rowRead;
  if (outputs.overlay != nullptr || outputs.profile != nullptr) {
    p.lineTracked = lineTracked;
    p.tracking.user = &outputs;
    p.tracking.tagsJoined = tagsJoined;
    p.tracking.objectEnded = objectEnded;
  }
}
