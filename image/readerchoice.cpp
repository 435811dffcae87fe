#include "image/readerchoice.h"

#include <vector>

#include "core/notices.h"
#include "image/libtiffreader.h"
#include "image/rasterreader.h"
#include "image/tiffheader.h"

namespace {

struct HeldNotice {
  NoticeCode code;
  uint32_t a, b;
};
using HeldNotices = std::vector<HeldNotice>;

void holdNotice(NoticeCode code, uint32_t a, uint32_t b, void* user) {
  static_cast<HeldNotices*>(user)->push_back({code, a, b});
}

// The header reader reads the rows itself: a grey or bilevel image of 1, 4
// or 8 bits in uncompressed strips with nothing questionable.
bool ownReaderReads(const ImageInfo& image, bool imageOk) {
  return image.isTiff && imageOk && image.questionableTag == 0 && image.undecodable.empty() &&
         image.colorMode == colorBW &&
         (image.bitsPerSample == 1 || image.bitsPerSample == 4 || image.bitsPerSample == 8);
}

// Doubts of the header reader that libtiff's decoding does not settle: the
// size or resolution entries in odd forms, and a missing or unknown
// PhotometricInterpretation (a palette is settled). Only the last
// questionable tag is known; those that libtiff decodes are the depth, the
// compression, PhotometricInterpretation for a palette, StripOffsets
// missing from a tiled image, the planes and the tiles.
bool otherDoubts(const ImageInfo& own, const LibtiffView& view) {
  if (view.secondarySubfile) return true;
  switch (own.questionableTag) {
    case 0:  // nothing questionable
    case tagBitsPerSample:
    case tagCompression:
    case tagPlanarConfiguration:
    case tagTileWidth:
      return false;
    case tagPhotometric: return own.colorMode != colorPalette && own.colorMode != colorRGB;
    case tagStripOffsets: return view.decoded.readerReason.find("tiles") == std::string::npos;
    default: return true;
  }
}

// libtiff reads it: the header reader's findings do not apply, but its
// resolution does (the exact quotient of the stored rational; libtiff
// keeps it in single precision).
void adoptLibtiff(ImagePass& pass, const ImageInfo& own, const LibtiffView& view) {
  pass.image = view.decoded;
  if (own.isTiff) {
    pass.image.resolutionUnit = own.resolutionUnit;
    pass.image.xResolution = own.xResolution;
    pass.image.yResolution = own.yResolution;
  }
}

// A BigTIFF, or colour for which a channel was chosen, that libtiff opened
// but will not deliver: its sizes as libtiff read them, for the own
// reader, which refuses its rows.
void adoptBigTiff(ImagePass& pass, const LibtiffView& view) {
  pass.image = view.decoded;
  pass.image.reader = readerOwn;
  pass.image.readerReason.clear();
}

}  // namespace

void readImageHeader(ImagePass& pass) {
  HeldNotices held;
  NoticeHook hook = holdNotice;
  void* user = &held;
  exchangeNoticeHook(&hook, &user);
  readTiffHeader(pass);
  exchangeNoticeHook(&hook, &user);

  const std::string& path = pass.fileName;
  const ImageInfo own = pass.image;
  const bool bigTiff = !own.isTiff && isBigTiff(path);
  if (!own.isTiff && !bigTiff) {
    // a PNG or JPEG scan: its library reads it
    const RasterKind kind = rasterKindOf(path);
    if (kind != rasterNone) {
      describeRaster(path, kind, pass.colorChannel, pass.image, &pass.imageOk);
      return;
    }
  }
  if (!ownReaderReads(own, pass.imageOk) && ((own.isTiff && pass.imageOk) || bigTiff)) {
    LibtiffView view;
    describeWithLibtiff(path, pass.colorChannel, &view);
    if (view.opened && !view.departures.empty() && !otherDoubts(own, view)) {
      if (view.refusal.empty()) {
        adoptLibtiff(pass, own, view);
        return;
      }
      // colour for which a channel was chosen is refused for what keeps
      // libtiff from decoding it, not for being colour
      const bool channelled = own.colorMode == colorRGB && pass.colorChannel != channelNone;
      if (bigTiff || channelled) adoptBigTiff(pass, view);
      // say what keeps libtiff from decoding it, not merely that it is compressed
      if (own.colorMode != colorRGB || channelled) pass.image.undecodable = view.refusal;
    } else if (bigTiff && view.opened) {
      adoptBigTiff(pass, view);
      pass.image.undecodable = "a reduced-resolution or secondary image";
    } else if (bigTiff) {
      // a BigTIFF that libtiff cannot read is still a TIFF, and a damaged one
      pass.image.isTiff = true;
      held.push_back({noticeDataError, 1, 1});
      pass.imageOk = false;
    } else if (view.opened && !view.refusal.empty() && own.undecodable == "compressed") {
      // compressed rows that libtiff would not deliver either (SGILog's
      // LogL, say): its reason, as for the same file in tiles
      pass.image.undecodable = view.refusal;
    }
  }
  for (const HeldNotice& notice : held) showNotice(notice.code, notice.a, notice.b);
}
