#include "image/readerchoice.h"

#include <vector>

#include "core/state.h"
#include "image/libtiffreader.h"
#include "image/rasterreader.h"
#include "image/tiffheader.h"

namespace {

struct HeldNotice {
  NoticeCode code;
  uint32_t a, b;
};
std::vector<HeldNotice> heldNotices;

void holdNotice(NoticeCode code, uint32_t a, uint32_t b, void*) { heldNotices.push_back({code, a, b}); }

// The header reader reads the rows itself: a grey or bilevel image of 1, 4
// or 8 bits in uncompressed strips with nothing questionable.
bool ownReaderReads(const ImageInfo& image) {
  return image.isTiff && app.imageOk && image.questionableTag == 0 && image.undecodable.empty() &&
         image.colorMode == colorBW &&
         (image.bitsPerSample == 1 || image.bitsPerSample == 4 || image.bitsPerSample == 8);
}

// Doubts of the header reader that libtiff's decoding does not settle: the
// size or resolution entries in odd forms, and a missing or unknown
// PhotometricInterpretation (a palette is settled). Only the last
// questionable tag is known; tags that libtiff decodes are 258 (depth),
// 259 (compression), 262 for a palette, 273 (no strips, when tiled), 284
// (planes) and 322 (tiles).
bool otherDoubts(const ImageInfo& own, const LibtiffView& view) {
  if (view.secondarySubfile) return true;
  switch (own.questionableTag) {
    case 0: case 258: case 259: case 284: case 322: return false;
    case 262: return own.colorMode != colorPalette && own.colorMode != colorRGB;
    case 273: return view.decoded.readerReason.find("tiles") == std::string::npos;
    default: return true;
  }
}

}  // namespace

void readImageHeader() {
  heldNotices.clear();
  NoticeHook previous = app.noticeHook;
  app.noticeHook = holdNotice;
  readTiffHeader();
  app.noticeHook = previous;

  const std::string& path = app.imageFileName;
  const ImageInfo own = app.image;
  const bool bigTiff = !own.isTiff && isBigTiff(path);
  if (!own.isTiff && !bigTiff) {
    // a PNG or JPEG scan: its library reads it
    const RasterKind kind = rasterKindOf(path);
    if (kind != rasterNone) {
      describeRaster(path, kind, app.colorChannel);
      heldNotices.clear();
      return;
    }
  }
  if (!ownReaderReads(own) && ((own.isTiff && app.imageOk) || bigTiff)) {
    LibtiffView view;
    describeWithLibtiff(path, app.colorChannel, &view);
    if (view.opened && !view.departures.empty() && !otherDoubts(own, view)) {
      if (view.refusal.empty()) {
        // libtiff reads it: the header reader's findings do not apply
        app.image = view.decoded;
        if (own.isTiff) {
          // the header reader's resolution is the exact quotient of the
          // stored rational; libtiff keeps it in single precision
          app.image.resolutionUnit = own.resolutionUnit;
          app.image.xResolution = own.xResolution;
          app.image.yResolution = own.yResolution;
        }
        heldNotices.clear();
        return;
      }
      // colour for which a channel was chosen is refused for what keeps
      // libtiff from decoding it, not for being colour
      const bool channelled = own.colorMode == colorRGB && app.colorChannel != channelNone;
      if (bigTiff || channelled) {
        app.image = view.decoded;
        app.image.reader = readerOwn;
        app.image.readerReason.clear();
      }
      // say what keeps libtiff from decoding it, not merely that it is compressed
      if (own.colorMode != colorRGB || channelled) app.image.undecodable = view.refusal;
    } else if (bigTiff && view.opened) {
      app.image = view.decoded;
      app.image.reader = readerOwn;
      app.image.readerReason.clear();
      app.image.undecodable = "a reduced-resolution or secondary image";
    } else if (bigTiff) {
      // a BigTIFF that libtiff cannot read is still a TIFF, and a damaged one
      app.image.isTiff = true;
      heldNotices.push_back({noticeDataError, 1, 1});
    }
  }
  for (const HeldNotice& notice : heldNotices) showNotice(notice.code, notice.a, notice.b);
  heldNotices.clear();
}
