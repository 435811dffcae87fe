// The batch report's page: the run, the plots as inline SVG, one row per
// image with its thumbnail, totals, traits and flags, sortable by a small
// inline script. Everything is made from the data lines alone
// (report/batchreport.h), in a fixed order and number form, so that the same
// lines give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "report/batchreport.h"
#include "traits/roottraits.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr double cmPerInch = 2.54;
constexpr double mmPerCm = 10;
// Washed roots spread in a scanner's tray: above this length per area the
// lengths read short (see crowdingWhy).
constexpr double crowdedLengthPerArea = 1.5;  // cm per cm²
// Measured against the accepted and the ignored length together, not against the accepted length
// alone.
constexpr double ignoredShareFlag = 0.2;      // a fifth of the length
constexpr double hugeObjectShare = 0.5;       // half the image
constexpr double edgeShareFlag = 0.2;         // a fifth of the length near a class edge
// The outlier reason in rowsOf and the axis text in totalsStrip spell out "3 MADs", so a new value
// here needs those texts changed too.
constexpr double outlierMads = 3;
constexpr double classEdgePixels = 2;  // edges closer than this cannot be told apart by the local diameter
// Compared with a tolerance of half a dpi in resolutionFlags, because the resolution is stored per
// centimetre and comes back slightly off.
const double noScanDpi[] = {72, 96};    // cameras' and screens' defaults
constexpr double lowestScanDpi = 100;

// The 1.5 is written out here and again in the reason that totalsFlags gives, so both texts must
// follow crowdedLengthPerArea.
const char* const crowdingWhy =
    "1.5 cm of root per cm² of scan is the density given for washed roots spread in a tray: roots lying at "
    "random cross about L²/π times per cm² (0.7 at 1.5 cm/cm²), each crossing hides about a diameter of length "
    "and joins two roots into one object, so that beyond it the lengths read short by several per cent.";

// Okabe and Ito's colours, which colour-blind readers tell apart.
const char* const classColours[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9",
                                    "#d55e00", "#f0e442", "#000000"};

// Makes text fit for element content and for attributes in either kind of quote. Working through
// the input once, character by character, keeps the & of an entity just written from being escaped
// again; bytes of multi-byte UTF-8 characters pass unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The one number form of the page: a fixed count of decimals, with no exponent. The buffer holds
// 63 characters, and snprintf cuts anything longer instead of writing past it.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Takes a share from 0 to 1: 0.256 becomes "25.6 %".
std::string percentText(double share) { return fixed(100 * share, 1) + " %"; }

// Gives the fallback when j is no object, the key is missing or its value is no number, so a
// damaged line does not throw. The contains test has to come before j[key], as reading a missing
// key of a const value is undefined.
double number(const Json& j, const char* key, double otherwise = 0) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return otherwise;
  return j[key].get<double>();
}

// A missing member, one of another type and an empty string all come back as "", so callers cannot
// tell them apart.
std::string text(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return "";
  return j[key].get<std::string>();
}

// A missing member or one that is no boolean counts as false; the number 1 is not taken for true.
bool flag(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
}

// A member that is an object, or an empty one: the lines are read as they
// come (a merge reads parts' files), and a member of another type is none.
const Json& objectOf(const Json& j, const char* key) {
  // Static because a reference to it is returned: a local object would be gone by the time the
  // caller reads it.
  static const Json none = Json::object();
  return j.is_object() && j.contains(key) && j[key].is_object() ? j[key] : none;
}

// An element that is no number becomes 0 instead of being dropped, so that the values after it
// keep their index and stay with their class or band.
std::vector<double> numbers(const Json& j, const char* key) {
  std::vector<double> values;
  if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return values;
  for (const Json& v : j[key]) values.push_back(v.is_number() ? v.get<double>() : 0);
  return values;
}

// Unlike numbers(), this drops elements of another type, which moves the later ones up by one
// place.
std::vector<std::string> strings(const Json& j, const char* key) {
  std::vector<std::string> values;
  if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return values;
  for (const Json& v : j[key])
    if (v.is_string()) values.push_back(v.get<std::string>());
  return values;
}

// Splits at the last '/': "a/b.png" gives "b.png", and a path without a slash comes back whole.
std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A cut image counts as analysed when it has totals, so it enters the plots and the batch's
// median. Callers use this test before they read the totals into a plot or a statistic.
bool analysed(const Json& image) {
  const std::string outcome = text(image, "outcome");
  return (outcome == "analysed" || outcome == "cut") && image.contains("totals");
}

// Meaningful when the unit is cm, where xResolution is pixels per centimetre: 118.11 gives 300
// dpi.
double dpiOf(const Json& image) { return number(image, "xResolution") * cmPerInch; }

// The traits' share of the length within a pixel of a class edge; -1 none.
double edgeShareOf(const Json& image) {
  // The fallback is -1 because 0 is a real share, that of an image with no length near an edge.
  return number(objectOf(image, "traits"), "edgeShare", -1);
}

// The class edges in the image's length unit (cm, or pixels), as given.
std::vector<double> edgesInUnit(const Json& head, const Json& image) {
  // The result is either complete or empty: one edge that cannot be read, or one in millimetres
  // for an image measured in pixels, discards them all. classFlags relies on this when it uses the
  // same index for an edge and its name. An edge of 5 mm becomes 0.5.
  std::vector<double> edges;
  const bool cm = text(image, "unit") == "cm";
  for (const std::string& e : strings(head, "classEdges")) {
    double v = 0;
    bool mm = false;
    if (!parseTraitLength(e, &v, &mm)) return {};
    if (mm && !cm) return {};
    edges.push_back(mm ? v / mmPerCm : v);
  }
  return edges;
}

// ---- flags -----------------------------------------------------------------------

void add(std::vector<ReportFlag>& flags, const char* code, const std::string& reason) {
  flags.push_back(ReportFlag{code, reason});
}

// Adds at most one flag. The default resolutions are tested before the lower limit because they
// lie below it as well and deserve the more exact reason. A value of 28.35 pixels per cm comes to
// 72.009 dpi and still matches 72.
void resolutionFlags(const Json& image, std::vector<ReportFlag>& flags) {
  if (text(image, "unit") != "cm") {
    add(flags, "resolution", "no resolution in the file: lengths in pixels");
    return;
  }
  const double dpi = dpiOf(image);
  for (double d : noScanDpi)
    if (std::fabs(dpi - d) < 0.5) {
      add(flags, "resolution", fixed(dpi, 0) + " dpi, a camera's or screen's default that no scan has");
      return;
    }
  if (dpi < lowestScanDpi) add(flags, "resolution", fixed(dpi, 0) + " dpi, below any scan's resolution");
}

void classFlags(const Json& head, const Json& image, std::vector<ReportFlag>& flags) {
  const std::vector<double> edges = edgesInUnit(head, image);
  // One pixel in the image's length unit. Without a resolution it is 1, which suits lengths in
  // pixels, and the lower bound keeps a resolution of 0 from dividing by zero.
  const double pixel = 1 / std::max(number(image, "xResolution", 1), 1e-12);
  const std::vector<std::string> names = strings(head, "classEdges");
  // At 118.11 pixels per cm, edges at 0.02 and 0.03 cm are 1.2 pixels apart and are flagged. The
  // loop starts at the second edge, so an empty list from edgesInUnit is passed over, and it stops
  // at the first pair that is too close.
  for (std::size_t k = 1; k < edges.size(); ++k)
    if (edges[k] - edges[k - 1] < classEdgePixels * pixel) {
      add(flags, "classes",
          "the class edges " + names[k - 1] + " and " + names[k] + " are " +
              fixed((edges[k] - edges[k - 1]) / pixel, 1) + " pixels apart: too close to be told apart");
      break;
    }
  // An image without traits has -1 here and so stays below the limit.
  const double share = edgeShareOf(image);
  if (share > edgeShareFlag)
    add(flags, "edge", percentText(share) + " of the length within a pixel of a class edge: its class is uncertain");
}

// Judges the measured totals of one image. line holds what was recorded beside the image itself,
// such as the largest object and the untraced count; absent numbers read as 0 and mostly raise no
// flag, except in the tests for nothing selected or accepted.
void totalsFlags(const Json& line, const Json& image, std::vector<ReportFlag>& flags) {
  const Json& t = objectOf(image, "totals");
  const double pixels = number(image, "width") * number(image, "height");
  // Separates thresholds that select nothing from objects that were found but not accepted. The
  // first case would also have zero objects, so it is tested first and just one of the two flags
  // is added.
  if (number(t, "objectPixelTotal") + number(t, "acceptedPixels") == 0 && number(t, "ignoredObjects") == 0)
    add(flags, "no-pixel",
        "the thresholds " + fixed(number(image, "lowerThreshold"), 0) + " to " +
            fixed(number(image, "upperThreshold"), 0) + " select no pixel of the image");
  else if (number(t, "objects") == 0)
    add(flags, "no-object", "no object accepted");
  // Counted in pixels, like the product of width and height it is compared with; the test for
  // pixels above 0 also protects the division in the reason.
  const double largest = number(line, "largestObject");
  if (pixels > 0 && largest > hugeObjectShare * pixels)
    add(flags, "huge-object",
        "one object covers " + percentText(largest / pixels) +
            " of the image: the background taken for an object (an inverted scan, or the thresholds on the "
            "wrong side)");
  // With 70 accepted and 30 ignored, 30 is above a fifth of 100 and the reason says 30.0 %. When
  // both are 0 the comparison is false, so the division by their sum is not reached.
  const double length = number(t, "length"), ignored = number(t, "ignoredLength");
  if (ignored > ignoredShareFlag * (length + ignored))
    add(flags, "ignored", "the size filters ignored " + percentText(ignored / (length + ignored)) + " of the length");
  const double untraced = number(line, "untraced");
  if (untraced > 0)
    add(flags, "untraced", fixed(untraced, 0) + (untraced == 1 ? " object" : " objects") +
                               " thicker than the largest diameter resolved: no traits");
  if (text(image, "unit") == "cm" && pixels > 0) {
    // The image's area in cm²: 1000 by 2000 pixels at 100 per cm both ways are 10 by 20 cm, or 200
    // cm². A length of 360 cm then gives a density of 1.80 and the flag.
    const double area = pixels / (number(image, "xResolution", 1) * number(image, "yResolution", 1));
    const double density = length / area;
    if (density > crowdedLengthPerArea)
      add(flags, "crowded",
          fixed(density, 2) + " cm of root per cm² of image, above 1.5: crossings make the lengths read short");
  }
}

// The warnings that no flag above stands for.
void warningFlags(const Json& image, std::vector<ReportFlag>& flags) {
  // The two cases are recognised by their wording, because totalsFlags reports them from the
  // numbers. If the warnings are reworded where they are produced, these phrases must change too,
  // or the page shows the same matter twice.
  for (const std::string& s : strings(image, "warnings")) {
    if (s.find("no pixel") != std::string::npos || s.find("thicker than the largest") != std::string::npos) continue;
    add(flags, "warning", s);
  }
}

// Collects the flags that one image's line can justify by itself; the outlier flag needs the whole
// batch and is added in rowsOf. The order of the calls is the order in which the reasons appear in
// the cell. line must have an "image" member, which both callers check first.
std::vector<ReportFlag> flagsOf(const Json& head, const Json& line) {
  std::vector<ReportFlag> flags;
  const Json& image = line["image"];
  const std::string outcome = text(image, "outcome");
  if (outcome == "refused" || outcome == "failed")
    add(flags, "failed", "not analysed: " + text(image, "reason"));
  if (outcome == "cut") add(flags, "cut", "cut: " + text(image, "reason"));
  // A cut image with totals gets its measurements judged in addition to the cut flag; a failed one
  // has nothing to judge.
  if (analysed(image)) {
    totalsFlags(line, image, flags);
    resolutionFlags(image, flags);
    classFlags(head, image, flags);
  }
  // Outside the test above, so that the warnings of an image that was not analysed are shown as
  // well.
  warningFlags(image, flags);
  return flags;
}

// ---- the batch's totals: median and outliers ---------------------------------------

double medianOf(std::vector<double> values) {
  // Works on its own copy, so the caller's order is kept. An empty list gives 0, and an even count
  // takes the mean of the middle two: 1, 2, 4, 10 give 3.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median and median absolute deviation are used because a few extreme images hardly move them.
// Lengths of 10, 11, 12, 13 and 40 have median 12 and deviations 2, 1, 0, 1 and 28, so mad is 1
// and only 40 lies more than 3 away.
struct Spread {
  double median = 0, mad = 0;
  // A mad of 0, as with a single image or with mostly equal lengths, marks nothing; otherwise the
  // slightest difference would make an outlier.
  bool outlier(double v) const { return mad > 0 && std::fabs(v - median) > outlierMads * mad; }
};

// One row of the page's data: the line parsed, its flags, its place.
struct Row {
  Json line;
  // Counts the lines that rowsOf skipped too, so the number shown matches the place in the input.
  std::size_t index = 0;  // in the order given
  std::vector<ReportFlag> flags;
};

// Gives 0 when there are no totals, which is why callers ask analysed() first: a failed image
// would otherwise pull the median down.
double totalLength(const Row& r) { return number(objectOf(r.line["image"], "totals"), "length"); }

Spread spreadOf(const std::vector<Row>& rows) {
  std::vector<double> totals;
  for (const Row& r : rows)
    if (analysed(r.line["image"])) totals.push_back(totalLength(r));
  Spread s;
  s.median = medianOf(totals);
  // The list now holds distances from the median, and the second call to medianOf turns them into
  // the mad.
  for (double& v : totals) v = std::fabs(v - s.median);
  s.mad = medianOf(totals);
  return s;
}

// The unit for the plots' captions. One image that differs is enough for "mixed units", and images
// without results have no say; if none has results, "pixel" is used.
std::string unitOf(const std::vector<Row>& rows) {
  std::string unit;
  for (const Row& r : rows) {
    if (!analysed(r.line["image"])) continue;
    const std::string u = text(r.line["image"], "unit");
    if (unit.empty()) unit = u;
    else if (u != unit) return "mixed units";
  }
  return unit.empty() ? "pixel" : unit;
}

}  // namespace

// The parser is told not to throw: bad JSON becomes a discarded value that is no object, and the
// result is then empty. The outlier flag cannot appear here, as a single line has no batch to be
// compared with.
std::vector<ReportFlag> reportFlags(const std::string& headLine, const std::string& imageLine) {
  const Json head = Json::parse(headLine, nullptr, false);
  const Json line = Json::parse(imageLine, nullptr, false);
  if (!head.is_object() || !line.is_object() || !line.contains("image")) return {};
  return flagsOf(head, line);
}

namespace {

// ---- the plots -------------------------------------------------------------------------

constexpr int plotHeight = 200, plotLeft = 60, plotTop = 10, plotWidth = 800;

// The viewBox has the same size as the picture, so coordinates in the plots are plain pixels. The
// element is left open, and each plot appends the closing tag itself.
std::string svgOpen(int width, int height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" + escaped(label) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\">";
}

// Escapes s itself, so callers pass plain text; text that is already escaped would show its
// entities.
std::string axisLabel(double x, double y, const std::string& s, const char* anchor = "end") {
  return "<text x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" text-anchor=\"" + anchor + "\">" + escaped(s) +
         "</text>";
}

// Length by diameter class per image, stacked (the total alone without traits).
std::string classBars(const std::vector<Row>& rows, const Json& head) {
  const std::vector<std::string> classes = strings(head, "classes");
  std::vector<const Row*> shown;
  double top = 0;
  for (const Row& r : rows)
    if (analysed(r.line["image"])) {
      // Pointers into rows, which stays unchanged while the plot is drawn.
      shown.push_back(&r);
      top = std::max(top, totalLength(r));
    }
  if (shown.empty()) return "<p>No image was analysed.</p>";
  // The room per image: 10 images would get 80 each and are held to 24, 100 get 8, and 500 would
  // get 1.6 and are raised to 3, which makes the plot wider than plotWidth.
  const double step = std::clamp(double(plotWidth) / double(shown.size()), 3.0, 24.0);
  // Wide enough for the bars and for the legend, which takes 130 per class even when there are few
  // images.
  const int width = std::max(plotLeft + int(std::ceil(step * double(shown.size()))) + 10,
                             plotLeft + 130 * int(classes.size()));
  std::string s = svgOpen(width, plotHeight + 40, "length by diameter class per image");
  s += "<line x1=\"" + std::to_string(plotLeft) + "\" y1=\"" + std::to_string(plotTop + plotHeight) + "\" x2=\"" +
       std::to_string(width - 5) + "\" y2=\"" + std::to_string(plotTop + plotHeight) + "\" stroke=\"#444\"/>";
  s += axisLabel(plotLeft - 4, plotTop + 10, fixed(top, 2)) + axisLabel(plotLeft - 4, plotTop + plotHeight, "0");
  // Lengths that are all 0 give a scale of 0 and flat bars instead of a division by zero.
  const double scale = top > 0 ? plotHeight / top : 0;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const Json& image = shown[k]->line["image"];
    const Json& traits = objectOf(image, "traits");
    const bool byClass = traits.contains("length");
    // An image without class lengths gets one grey bar of its total, so it still has its place in
    // the plot.
    std::vector<double> parts = byClass ? numbers(traits, "length") : std::vector<double>{totalLength(*shown[k])};
    // SVG's y grows downwards, so the stack starts on the axis and y is reduced by each part's
    // height before the part is drawn; the first class ends up at the bottom.
    double y = plotTop + plotHeight;
    const std::string name = baseNameOf(text(image, "path"));
    for (std::size_t c = 0; c < parts.size(); ++c) {
      const double h = parts[c] * scale;
      y -= h;
      // A line can hold more lengths than the head names classes, and the surplus parts take the
      // plain label.
      const std::string what = byClass && c < classes.size() ? classes[c] : "length";
      s += "<rect x=\"" + fixed(plotLeft + step * double(k), 2) + "\" y=\"" + fixed(y, 2) + "\" width=\"" +
           fixed(std::max(step - 1, 1.0), 2) + "\" height=\"" + fixed(h, 2) + "\" fill=\"" +
           (byClass ? classColours[c % 8] : "#777") + "\"><title>" + escaped(name + ": " + what + " " +
           fixed(parts[c], 4)) + "</title></rect>";
    }
  }
  // The legend picks colours by the same index modulo 8 as the bars, so a ninth class repeats the
  // first colour in both.
  for (std::size_t c = 0; c < classes.size(); ++c)
    s += "<rect x=\"" + std::to_string(plotLeft + 130 * int(c)) + "\" y=\"" + std::to_string(plotHeight + 26) +
         "\" width=\"10\" height=\"10\" fill=\"" + classColours[c % 8] + "\"/>" +
         axisLabel(plotLeft + 130 * int(c) + 14, plotHeight + 35, classes[c], "start");
  return s + "</svg>";
}

// The image totals on one axis, the median and 3 MADs around it, the
// outliers marked.
std::string totalsStrip(const std::vector<Row>& rows, const Spread& spread, const std::string& unit) {
  // The axis starts from the band of the median and is widened to take in each analysed total, so
  // no circle falls outside the plot.
  double lo = spread.median - outlierMads * spread.mad, hi = spread.median + outlierMads * spread.mad;
  bool any = false;
  for (const Row& r : rows)
    if (analysed(r.line["image"])) {
      lo = std::min(lo, totalLength(r));
      hi = std::max(hi, totalLength(r));
      any = true;
    }
  if (!any) return "";
  lo = std::max(lo, 0.0);  // no length is negative
  // Equal totals leave an axis without width: if all are 12, it runs from 12 to 13, and the scale
  // stays finite.
  if (hi <= lo) hi = lo + 1;
  const double scale = plotWidth / (hi - lo);
  auto at = [&](double v) { return plotLeft + (v - lo) * scale; };
  std::string s = svgOpen(plotLeft + plotWidth + 20, 130, "distribution of the images' total length");
  s += "<rect x=\"" + fixed(at(spread.median - outlierMads * spread.mad), 2) + "\" y=\"10\" width=\"" +
       fixed(2 * outlierMads * spread.mad * scale, 2) + "\" height=\"80\" fill=\"#e8f1f8\"/>";
  s += "<line x1=\"" + fixed(at(spread.median), 2) + "\" y1=\"10\" x2=\"" + fixed(at(spread.median), 2) +
       "\" y2=\"90\" stroke=\"#0072b2\"><title>median " + fixed(spread.median, 4) + "</title></line>";
  for (const Row& r : rows) {
    if (!analysed(r.line["image"])) continue;
    const double v = totalLength(r);
    const bool out = spread.outlier(v);
    // The height of a circle carries no meaning; it keeps equal totals from hiding one another. It
    // is computed from the index and not drawn at random, so the same input gives the same page:
    // indexes 0, 1 and 2 lie at 20, 57 and 33, and heights repeat after 61 images.
    s += "<circle class=\"" + std::string(out ? "outlier" : "total") + "\" cx=\"" + fixed(at(v), 2) + "\" cy=\"" +
         fixed(20 + double((r.index * 37) % 61), 1) + "\" r=\"" + (out ? "5" : "3") + "\" fill=\"" +
         (out ? "#d55e00" : "#444") + "\"><title>" + escaped(baseNameOf(text(r.line["image"], "path")) + ": " +
         fixed(v, 4)) + "</title></circle>";
  }
  s += axisLabel(plotLeft, 110, fixed(lo, 2), "start") + axisLabel(plotLeft + plotWidth, 110, fixed(hi, 2)) +
       axisLabel(plotLeft + plotWidth / 2.0, 125, "total length (" + unit + "); band: median ± 3 MADs", "middle");
  return s + "</svg>";
}

// The length by depth band, summed over the images whose bands are of the
// first one's height.
std::string depthProfile(const std::vector<Row>& rows, const std::string& unit) {
  std::vector<double> sums;
  double height = 0;
  for (const Row& r : rows) {
    const Json& b = objectOf(r.line, "bands");
    if (!b.contains("length")) continue;
    // The first image with bands sets the height. Images with another height are left out, since
    // their band k covers a different depth and cannot be added to this one.
    if (height == 0) height = number(b, "height");
    if (number(b, "height") != height) continue;
    const std::vector<double> lengths = numbers(b, "length");
    // A taller image has more bands than those before it; the list grows with zeros and keeps the
    // sums so far.
    if (sums.size() < lengths.size()) sums.resize(lengths.size(), 0);
    for (std::size_t k = 0; k < lengths.size(); ++k) sums[k] += lengths[k];
  }
  if (sums.empty()) return "<p>No band was measured.</p>";
  // The lower bound keeps the division for the bar widths finite when all sums are 0.
  const double top = std::max(*std::max_element(sums.begin(), sums.end()), 1e-12);
  // Aims at a plot about 400 high: 50 bands get 8 each, while 10 bands are held to 20 and 200
  // bands are raised to 4. Both ends keep the bars readable.
  const int barHeight = std::clamp(400 / int(sums.size()), 4, 20);
  std::string s = svgOpen(plotLeft + plotWidth + 20, barHeight * int(sums.size()) + 30, "length by depth");
  for (std::size_t k = 0; k < sums.size(); ++k) {
    const double y = 5 + double(barHeight) * double(k);
    s += "<rect x=\"" + std::to_string(plotLeft) + "\" y=\"" + fixed(y, 1) + "\" width=\"" +
         fixed(sums[k] / top * plotWidth, 2) + "\" height=\"" + std::to_string(barHeight - 1) +
         "\" fill=\"#009e73\"><title>" + fixed(height * double(k), 2) + " to " + fixed(height * double(k + 1), 2) +
         " " + escaped(unit) + ": " + fixed(sums[k], 4) + "</title></rect>";
    s += axisLabel(plotLeft - 4, y + barHeight - 2, fixed(height * double(k), 1));
  }
  s += axisLabel(plotLeft + plotWidth / 2.0, barHeight * double(sums.size()) + 22,
                 "length by depth from the top (" + unit + "), summed over the images", "middle");
  return s + "</svg>";
}

}  // namespace

namespace {

// ---- the table ---------------------------------------------------------------------------

struct Column {
  // The key goes into data-key, which the script compares with the name in "#sort=", so renaming
  // one breaks saved addresses. numeric becomes data-type and decides whether cells are compared
  // as numbers or as text.
  std::string key, title;
  bool numeric = true;
};

// The columns must come in the order in which rowHtml writes its cells, because the script finds a
// cell by the index of its head. The trait columns depend on the same class list that traitsCells
// tests; a change in one function needs the same change in the other.
std::vector<Column> columnsOf(const Json& head) {
  std::vector<Column> c = {{"order", "#"},
                           {"picture", "picture"},
                           {"image", "image", false},
                           {"outcome", "outcome", false},
                           {"flags", "flags"},
                           {"objects", "objects"},
                           {"length", "length"},
                           {"area", "area"},
                           {"width", "lumped width"},
                           {"area_percent", "area %"},
                           {"ignored_length", "ignored length"},
                           {"unit", "unit", false},
                           {"dpi", "dpi"},
                           {"pixel_mm", "pixel (mm)"},
                           {"edge_share", "edge share"}};
  const std::vector<std::string> classes = strings(head, "classes");
  if (!classes.empty()) {
    c.push_back({"mean_diameter", "mean diameter"});
    c.push_back({"tips", "tips"});
    c.push_back({"branch_points", "branch points"});
    for (const std::string& name : classes) c.push_back({"length_" + name, "length " + name});
  }
  return c;
}

// value is the sort key and is escaped here; shown is inserted as HTML, so the caller must already
// have escaped any text in it.
std::string cell(const std::string& value, const std::string& shown) {
  return "<td data-v=\"" + escaped(value) + "\">" + shown + "</td>";
}

// A number's cell, aligned to the right.
std::string numeric(const std::string& value, const std::string& shown) {
  return "<td class=\"n\" data-v=\"" + escaped(value) + "\">" + shown + "</td>";
}

// Sorts by six decimals whatever is shown, so values that look equal after rounding still sort by
// their finer digits. A missing number gives an empty cell, not 0, and the script puts it last.
std::string numberCell(const Json& j, const char* key, int decimals) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return cell("", "");
  const double v = j[key].get<double>();
  return numeric(fixed(v, 6), fixed(v, decimals));
}

// Pictures have no order of their own, so this column sorts by the place in the input. The size
// attributes reserve the space before the picture has loaded.
std::string pictureCell(const Row& r) {
  const std::string thumb = text(r.line, "thumbnail");
  if (thumb.empty()) return cell(std::to_string(r.index), "");
  return cell(std::to_string(r.index), "<img src=\"" + escaped(thumb) + "\" width=\"" +
                                           fixed(number(r.line, "thumbWidth"), 0) + "\" height=\"" +
                                           fixed(number(r.line, "thumbHeight"), 0) + "\" alt=\"overlay of " +
                                           escaped(baseNameOf(text(r.line["image"], "path"))) + "\">");
}

// A link from the report's directory to the overlay picture.
std::string imageCell(const Row& r, const std::string& reportDir) {
  const std::string path = text(r.line["image"], "path");
  std::string shown = escaped(baseNameOf(path));
  const std::string overlay = text(r.line, "overlay");
  if (!overlay.empty()) {
    // The length of the shared directory part, counted up to a slash, so that "/out/pic/" and
    // "/out/pics/" share "/out/" and not half a name. With reportDir "/out/run/" and the overlay
    // "/out/pics/a.png" it is 5; "run/" is left over and gives one "../", and the link is
    // "../pics/a.png". reportDir has to end in a slash for its last directory to be counted.
    std::size_t common = 0;
    for (std::size_t k = 0; k < overlay.size() && k < reportDir.size() && overlay[k] == reportDir[k]; ++k)
      if (overlay[k] == '/') common = k + 1;
    std::string link;
    for (std::size_t k = common; k < reportDir.size(); ++k)
      if (reportDir[k] == '/') link += "../";
    link += overlay.substr(common);
    shown = "<a href=\"" + escaped(link) + "\">" + shown + "</a>";
  }
  return cell(path, shown + "<br><small>" + escaped(path) + "</small>");
}

// The column sorts by the number of flags. The code goes in unescaped because the codes are
// literals in the code above, while reasons may quote text from the input and are escaped.
std::string flagsCell(const Row& r) {
  std::string shown;
  for (const ReportFlag& f : r.flags)
    shown += "<li class=\"flag\" data-flag=\"" + f.code + "\">" + escaped(f.reason) + "</li>";
  return cell(std::to_string(r.flags.size()), shown.empty() ? "" : "<ul>" + shown + "</ul>");
}

// Writes either nothing or three cells and one per class. Classes without a length get an empty
// cell, so the row stays as wide as the head.
std::string traitsCells(const Row& r, const Json& head) {
  const std::vector<std::string> classes = strings(head, "classes");
  if (classes.empty()) return "";
  const Json& t = objectOf(r.line["image"], "traits");
  std::string s = numberCell(t, "meanDiameter", 4) + numberCell(t, "tips", 0) + numberCell(t, "branchPoints", 0);
  const std::vector<double> lengths = numbers(t, "length");
  for (std::size_t c = 0; c < classes.size(); ++c)
    s += c < lengths.size() ? numeric(fixed(lengths[c], 6), fixed(lengths[c], 4)) : cell("", "");
  return s;
}

// order is the row's place on the page as first shown, and the script uses it to settle ties;
// r.index is the place in the input and gives the number in the first column. The cells below
// follow columnsOf one for one.
std::string rowHtml(const Row& r, std::size_t order, const Json& head, const std::string& reportDir) {
  const Json& image = r.line["image"];
  const Json& t = objectOf(image, "totals");
  const bool calibrated = text(image, "unit") == "cm";
  std::string s = "<tr" + std::string(r.flags.empty() ? "" : " class=\"flagged\"") + " data-order=\"" +
                  std::to_string(order) + "\">";
  s += numeric(std::to_string(r.index + 1), std::to_string(r.index + 1)) + pictureCell(r) + imageCell(r, reportDir);
  s += cell(text(image, "outcome"), escaped(text(image, "outcome"))) + flagsCell(r);
  s += numberCell(t, "objects", 0) + numberCell(t, "length", 4) + numberCell(t, "area", 4) +
       numberCell(t, "lumpedWidth", 4) + numberCell(t, "areaPercent", 2) + numberCell(t, "ignoredLength", 4);
  s += cell(text(image, "unit"), escaped(text(image, "unit")));
  // dpi and pixel size need a real resolution. An image in pixels gets two empty cells instead, so
  // that the columns after them do not shift.
  if (calibrated) {
    s += numeric(fixed(dpiOf(image), 3), fixed(dpiOf(image), 0));
    // Ten millimetres divided by the pixels per cm: 118.11 gives 0.0847 mm.
    const double mm = mmPerCm / number(image, "xResolution", 1);
    s += numeric(fixed(mm, 6), fixed(mm, 4));
  } else {
    s += cell("", "") + cell("", "");
  }
  const double share = edgeShareOf(image);
  s += share < 0 ? cell("", "") : numeric(fixed(share, 6), percentText(share));
  return s + traitsCells(r, head) + "</tr>\n";
}

}  // namespace

namespace {

// The class names are those written by rowHtml, flagsCell, numeric, reportPage and the script's
// mark function. The arrows hang on aria-sort, which the script sets, and the doubled backslashes
// leave one for CSS to read as a character code.
const char* const pageStyle =
    "body{font:14px/1.4 system-ui,sans-serif;margin:1em 2em;color:#222}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px;vertical-align:top}"
    "#images th{cursor:pointer;background:#f2f2f2;position:sticky;top:0}"
    "#images th[aria-sort=ascending]::after{content:' \\25b2'}"
    "#images th[aria-sort=descending]::after{content:' \\25bc'}"
    "tr.flagged{background:#fff4e5}ul{margin:0;padding-left:1.2em;min-width:24em}.flag{color:#a33}"
    ".incomplete{background:#d55e00;color:#fff;padding:.5em;font-weight:bold}"
    "img.broken{outline:2px solid #d55e00}small{color:#666}svg text{font-size:11px}"
    "td.n{text-align:right}";

// Sorts the table by a column on a click on its head (again: the other
// way), numbers as numbers, empty cells last, ties in the page's order;
// "#sort=KEY" or "#sort=-KEY" in the address sorts on opening. Each
// thumbnail says whether it loaded (data-loaded), and a missing one is marked.
const char* const pageScript = R"(<script>
(function(){
var table=document.getElementById('images'),body=table.tBodies[0],heads=table.tHead.rows[0].cells;
function key(row,i){var c=row.cells[i],v=c.getAttribute('data-v');return v===null?c.textContent:v;}
function sortBy(i,desc){
var rows=Array.prototype.slice.call(body.rows),num=heads[i].getAttribute('data-type')==='n';
rows.sort(function(a,b){var x=key(a,i),y=key(b,i),r=0;
if(num){x=x===''?NaN:+x;y=y===''?NaN:+y;if(isNaN(x)||isNaN(y))return isNaN(x)-isNaN(y)||(+a.getAttribute('data-order'))-(+b.getAttribute('data-order'));r=x-y;}
else r=x<y?-1:x>y?1:0;
if(desc)r=-r;return r||(+a.getAttribute('data-order'))-(+b.getAttribute('data-order'));});
rows.forEach(function(r){body.appendChild(r);});
for(var k=0;k<heads.length;k++)heads[k].removeAttribute('aria-sort');
heads[i].setAttribute('aria-sort',desc?'descending':'ascending');
table.setAttribute('data-sorted',heads[i].getAttribute('data-key')+(desc?' descending':' ascending'));}
Array.prototype.forEach.call(heads,function(h,i){h.addEventListener('click',function(){sortBy(i,h.getAttribute('aria-sort')==='ascending');});});
var m=/sort=(-?)([A-Za-z0-9_.-]+)/.exec(decodeURIComponent(location.hash));
if(m)Array.prototype.forEach.call(heads,function(h,i){if(h.getAttribute('data-key')===m[2])sortBy(i,m[1]==='-');});
function mark(img){var ok=img.complete&&img.naturalWidth>0;img.setAttribute('data-loaded',ok?'yes':'no');if(!ok){img.classList.add('broken');img.alt='picture missing';}}
window.addEventListener('load',function(){Array.prototype.forEach.call(document.images,mark);});
})();
</script>)";

// Builds the table of settings and counts. The counts come from the rows read so far, while
// expected comes from the head, so the two differ during an unfinished run.
std::string runFacts(const Json& head, const std::vector<Row>& rows, std::size_t expected, bool complete,
                     double seconds) {
  const Json& s = objectOf(head, "settings");
  std::size_t analysedCount = 0, cut = 0, failed = 0, flagged = 0;
  for (const Row& r : rows) {
    const std::string o = text(r.line["image"], "outcome");
    // Any outcome other than these two, a missing one included, counts as not analysed, so the
    // three counts add up to the number of rows.
    if (o == "analysed") ++analysedCount;
    else if (o == "cut") ++cut;
    else ++failed;
    if (!r.flags.empty()) ++flagged;
  }
  std::string command;
  // The arguments are joined by single spaces for reading; one that contains spaces is not quoted.
  for (const std::string& a : strings(head, "commandLine")) command += (command.empty() ? "" : " ") + a;
  std::string edges;
  for (const std::string& e : strings(head, "classEdges")) edges += (edges.empty() ? "" : ", ") + e;
  // Inserts the value as HTML, so text from the head is escaped by the callers below.
  auto row = [](const std::string& name, const std::string& value) {
    return "<tr><th scope=\"row\">" + name + "</th><td>" + value + "</td></tr>\n";
  };
  std::string t = "<table id=\"run\">\n";
  t += row("version", "filum-batch " + escaped(text(head, "version")));
  t += row("command line", "<code>" + escaped(command) + "</code>");
  t += row("settings file", escaped(text(s, "settingsFile").empty() ? "none" : text(s, "settingsFile")));
  // The limits are shown only when the thresholds setting is "given"; with any other mode the cell
  // holds just the mode.
  const std::string given = text(s, "thresholds") != "given" ? ""
                            : " (" + fixed(number(s, "lowerThreshold"), 0) + " to " +
                                  fixed(number(s, "upperThreshold"), 0) + ")";
  t += row("thresholds", escaped(text(s, "thresholds")) + given);
  t += row("polarity", flag(s, "invertImage") ? "inverted (light objects)" : "as stored (dark objects)");
  t += row("binary operation",
           escaped(text(s, "binaryOperation")) + ", coefficient " + fixed(number(s, "coefficient"), 0));
  t += row("size filters", "area above " + fixed(number(s, "minObjectArea"), 4) + ", length/width at least " +
                               fixed(number(s, "minLengthWidthRatio"), 2));
  t += row("class edges", edges.empty() ? "no traits" : escaped(edges));
  t += row("images", std::to_string(expected) + ": " + std::to_string(analysedCount) + " analysed, " +
                         std::to_string(cut) + " cut, " + std::to_string(failed) + " not analysed, " +
                         std::to_string(flagged) + " flagged" +
                         (complete ? "" : " (" + std::to_string(rows.size()) + " done so far)"));
  // Written without row() because its cell carries an id.
  t += "<tr><th scope=\"row\">time taken</th><td id=\"time-taken\">" + fixed(seconds, 1) + " s" +
       (complete ? "" : " so far") + "</td></tr>\n";
  return t + "</table>\n";
}

std::string imageTable(const std::vector<Row>& rows, const Json& head, const std::string& reportDir) {
  const std::vector<Column> columns = columnsOf(head);
  std::string s = "<table id=\"images\">\n<thead><tr>";
  for (const Column& c : columns)
    s += "<th data-key=\"" + escaped(c.key) + "\" data-type=\"" + (c.numeric ? "n" : "s") + "\">" + escaped(c.title) +
         "</th>";
  s += "</tr></thead>\n<tbody>\n";
  // the flagged images first, each group in the order given
  std::vector<const Row*> order;
  // Two passes keep the input order within each group. The position in this list becomes
  // data-order.
  for (const Row& r : rows)
    if (!r.flags.empty()) order.push_back(&r);
  for (const Row& r : rows)
    if (r.flags.empty()) order.push_back(&r);
  for (std::size_t k = 0; k < order.size(); ++k) s += rowHtml(*order[k], k, head, reportDir);
  return s + "</tbody>\n</table>\n";
}

std::vector<Row> rowsOf(const Json& head, const std::vector<std::string>& imageLines) {
  std::vector<Row> rows;
  for (std::size_t k = 0; k < imageLines.size(); ++k) {
    Row r;
    r.line = Json::parse(imageLines[k], nullptr, false);
    // A line that cannot be used is left out instead of spoiling the page. Later code reads
    // line["image"] without a test and depends on this check.
    if (!r.line.is_object() || !r.line.contains("image") || !r.line["image"].is_object()) continue;
    r.index = k;
    r.flags = flagsOf(head, r.line);
    rows.push_back(std::move(r));
  }
  // Runs after the loop because the median needs all images. The added flags do not change the
  // lengths, so when reportPage computes the spread again for the plot it gets the same values.
  const Spread spread = spreadOf(rows);
  for (Row& r : rows)
    if (analysed(r.line["image"]) && spread.outlier(totalLength(r)))
      r.flags.push_back(ReportFlag{"outlier", "total length " + fixed(totalLength(r), 4) + " more than 3 MADs (" +
                                                  fixed(spread.mad, 4) + ") from the batch's median " +
                                                  fixed(spread.median, 4)});
  return rows;
}

}  // namespace

// Puts the page together from the head line and the image lines, for a finished run as well as for
// one still going. A head that cannot be parsed does not stop it: the helpers fall back to empty
// text, 0 and empty lists.
std::string reportPage(const std::string& headLine, const std::vector<std::string>& imageLines, bool complete,
                       double seconds, const std::string& reportDir) {
  const Json head = Json::parse(headLine, nullptr, false);
  const std::vector<Row> rows = rowsOf(head, imageLines);
  const std::size_t expected = head.is_object() ? std::size_t(number(head, "images")) : 0;
  const std::string unit = unitOf(rows);
  // The content policy allows inline style and script and pictures from the page's own origin or
  // from files, and blocks all other loading. A font, a script or a picture from elsewhere would
  // need it changed.
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' file:; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<title>filum-batch report</title>\n<style>" + std::string(pageStyle) + "</style>\n</head>\n<body>\n";
  p += "<h1>filum-batch report</h1>\n";
  if (!complete)
    p += "<p class=\"incomplete\" id=\"incomplete\">Incomplete: " + std::to_string(rows.size()) + " of " +
         std::to_string(expected) + " images reported; the run has not finished (or was stopped).</p>\n";
  p += "<h2>The run</h2>\n" + runFacts(head, rows, expected, complete, seconds);
  p += "<h2>Length by diameter class</h2>\n" + classBars(rows, head) + "\n";
  p += "<h2>The images' total length</h2>\n" + totalsStrip(rows, spreadOf(rows), unit) + "\n";
  // Written when the head says that a profile was asked for; if no image has bands, depthProfile
  // returns a sentence instead of a plot.
  if (flag(head, "profile")) p += "<h2>Depth profile</h2>\n" + depthProfile(rows, unit) + "\n";
  p += "<h2>Images</h2>\n<p>Flagged images first; a click on a column's head sorts by it. Crowded: " +
       std::string(crowdingWhy) + "</p>\n";
  p += imageTable(rows, head, reportDir);
  // The script comes after the table because it looks up the table as soon as it runs.
  return p + pageScript + "\n</body>\n</html>\n";
}
