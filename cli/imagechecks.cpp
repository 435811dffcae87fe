#include "cli/imagechecks.h"

#include <cmath>
#include <cstdio>


namespace {

constexpr double cmPerInch = 2.54;

std::string number(double value, const char* format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The pass's image measured at dpi dots per inch, lengths in cm.
void measureAt(ImagePass& pass, double dpi) {
  ImageInfo& im = pass.image;
  im.resolutionUnit = "cm";
  im.xResolution = im.yResolution = dpi / cmPerInch;
  pass.halfPixelWidth = 0.5 / im.xResolution;
  pass.halfPixelHeight = 0.5 / im.yResolution;
}

// The pass's image measured in pixels.
void measureInPixels(ImagePass& pass) {
  ImageInfo& im = pass.image;
  im.resolutionUnit = "pixel";
  im.xResolution = im.yResolution = 1.0;
  pass.halfPixelWidth = pass.halfPixelHeight = 0.5;
}

// Why the file's resolution is no scanner's: '' when it is one.
std::string untrustedResolution(const ImagePass& pass) {
  const ImageInfo& im = pass.image;
  if (im.resolutionUnit == "cm") {
    const double x = im.xResolution * cmPerInch, y = im.yResolution * cmPerInch;
    if (!defaultResolution(x) && !defaultResolution(y)) return "";
    const std::string dpi = x == y ? number(x, "%.4g") : number(x, "%.4g") + " by " + number(y, "%.4g");
    return dpi + " dpi, a camera's or a program's default, not a scanner's";
  }
  if (im.reader != readerRaster) return "";  // a TIFF without a resolution is measured in pixels as it says
  if (im.readerReason.rfind("PNG", 0) == 0) return "a PNG without a resolution (no pHYs chunk in pixels per metre)";
  return "a JPEG without a density in dots per inch or cm (a JFIF density without units is only the pixels' shape)";
}

}  // namespace

bool defaultResolution(double dotsPerInch) {
  return std::fabs(dotsPerInch - 72) <= 1 || std::fabs(dotsPerInch - 96) <= 1;
}

const char* settleResolution(ImagePass& pass, const BatchOptions& o, ImageWarning* warning) {
  *warning = ImageWarning();
  if (o.setDpi > 0) {
    measureAt(pass, o.setDpi);
    return "--set-dpi";
  }
  const bool fromFile = pass.image.resolutionUnit == "cm";
  const std::string untrusted = untrustedResolution(pass);
  if (fromFile && untrusted.empty()) return "file";
  if (!untrusted.empty()) warning->flag = "resolution";
  if (o.dpi > 0) {
    // a resolution the file gives but --dpi replaces is told; one the file
    // lacks is what --dpi is for
    measureAt(pass, o.dpi);
    if (fromFile) warning->text = untrusted + ": measured at " + number(o.dpi, "%.6g") + " dpi (--dpi)";
    else warning->flag = "";
    return "--dpi";
  }
  measureInPixels(pass);
  if (!untrusted.empty()) warning->text = untrusted + ": measured in pixels (--dpi N gives the scan's resolution)";
  return "none";
}

bool chooseOtsuThresholds(ImagePass& pass, const BatchOptions& o, OtsuChoice* choice, const RowMask* mask) {
  OtsuSplit split;
  if (!otsuSplitOfImage(pass, &split, mask)) return false;
  OtsuChoice c;
  c.chosen = true;
  Settings& s = pass.settings;
  if (!split.split) {  // one grey level: nothing to split, every pixel background
    s.lowerThreshold = 1;
    s.upperThreshold = 0;
    *choice = c;
    return true;
  }
  const uint8_t bits = pass.image.bitsPerSample;
  // whether the low class of the rows as delivered is dark in the image as
  // stored: 4-bit rows are darkness, an inverted image reads the other way
  const bool lowDark = (bits != 4) != s.invertImage;
  // the border's mean on the high side of the split: midway to the next level
  const bool borderHigh = split.borderMean > double(split.level) + 0.5;
  bool objectHigh = false;
  if (o.havePolarity && o.polarity != Polarity::automatic) {
    objectHigh = (o.polarity == Polarity::dark) != lowDark;
    c.from = "--polarity";
  } else if (!o.havePolarity && s.invertImage) {
    objectHigh = lowDark;  // the dark side of the inverted rows: light objects
    c.from = o.invert ? "--invert" : "settings";  // the settings file's inverted images
  } else {
    objectHigh = !borderHigh;  // the frame of a scan is background
    c.from = "border";
  }
  c.polarity = objectHigh != lowDark ? "dark" : "light";
  c.borderIsObject = borderHigh == objectHigh;
  c.separation = classSeparation(split.classes);
  classThresholds(split.level, objectHigh, bits, &s.lowerThreshold, &s.upperThreshold);
  *choice = c;
  return true;
}

std::string polarityLine(const OtsuChoice& c) {
  if (c.polarity.empty()) return "";
  const std::string why = c.from == "border"     ? std::string("the border is ") + (c.polarity == "dark" ? "light" : "dark")
                          : c.from == "--polarity" ? "--polarity " + c.polarity
                          : c.from == "settings"   ? "the settings' inverted images"
                                                   : c.from;
  return "  Objects = " + c.polarity + " (" + why + ")\n";
}

ImageWarning closeClassesWarning(const OtsuChoice& c) {
  ImageWarning w;
  if (c.polarity.empty() || !(c.separation < minClassSeparation)) return w;
  w.flag = "classes_close";
  w.text = "Otsu's two classes are too close to tell apart: their means lie " + number(c.separation, "%.2f") +
           " pooled standard deviations apart, below " + number(minClassSeparation, "%.0f") +
           " (one bell of noise split in two gives 2.65): a blank scan, or objects that do not stand out";
  return w;
}

ImageWarning borderWarning(const OtsuChoice& c) {
  ImageWarning w;
  if (c.polarity.empty() || c.from == "border" || !c.borderIsObject) return w;
  w.flag = "border_is_object";
  w.text = "the image's border is on the object's side (" + c.polarity + " objects by " + c.from +
           "): the frame of a scan is background, so the polarity may be the wrong one";
  return w;
}

ImageWarning largeObjectWarning(int64_t objectPixels, uint64_t pixels, const std::string& where) {
  ImageWarning w;
  if (pixels == 0 || !(double(objectPixels) * 2 > double(pixels))) return w;
  w.flag = "object_over_half";
  w.text = "the object covers " + number(100.0 * double(objectPixels) / double(pixels), "%.1f") + " % of the " +
           where + ": more likely its background than objects (is the polarity or are the thresholds right?)";
  return w;
}
