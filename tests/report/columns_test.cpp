// The table of output columns: every header, row, manifest member and
// empty cell made from it agrees with it, so that a row added to the table
// reaches every output in its place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/columns.h"

namespace {

// The cells of a CSV line of unquoted fields, without its line end.
std::vector<std::string> cellsOf(std::string line) {
  // Only a final CR LF is cut off, so a piece of a row without a line end can be split as well.
  if (line.ends_with("\r\n")) line.resize(line.size() - 2);
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    cells.push_back(line.substr(start, comma - start));
  // The text after the last comma is a cell even when empty: n commas give n + 1 cells, and an
  // empty text gives one empty cell. The counts below rely on this.
  cells.push_back(line.substr(start));
  return cells;
}

// The cell under the column named so.
std::string cellUnder(const std::string& header, const std::string& row, const std::string& name) {
  const std::vector<std::string> names = cellsOf(header), cells = cellsOf(row);
  // The shorter line bounds the search, so a column whose cell is missing from the row gives
  // "(none)", which an empty cell ("") cannot be mistaken for.
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
    if (names[i] == name) return cells[i];
  return "(none)";
}

// Each measure adds its own fraction to the class index, so a cell taken from the wrong measure or
// class shows: surface of class 1 is 1.75, volume of class 2 is 2.125.
Traits someTraits(int classes) {
  Traits t;
  t.skeletonLength = 12.5;
  t.tips = 3;
  t.branchPoints = 1;
  t.meanDiameter = 0.25;
  t.largestDiameter = 0.5;
  t.classes = classes;
  for (int k = 0; k < classes; ++k) {
    t.length[std::size_t(k)] = k + 0.5;
    t.area[std::size_t(k)] = k + 0.25;
    t.surface[std::size_t(k)] = k + 0.75;
    t.volume[std::size_t(k)] = k + 0.125;
  }
  return t;
}

}  // namespace

TEST(Columns, ObjectRowsHaveACellUnderEveryColumnOfTheirHeader) {
  ObjectMeasures m;
  m.number = 7;
  // The sum is not the double nearest 0.3, so a cell printed with too few digits would read 0.3
  // and fail.
  m.perimeter = 0.1 + 0.2;
  m.pixelCount = 5000000000;  // more than 32 bits
  m.top = 2.5;
  m.slope = 0.5f;
  // Two edges make three classes, the count given to someTraits and emptyTraitCells below.
  const std::vector<std::string> classes = classNames({"0.25mm", "0.5mm"});
  const std::string traitsHeader = traitColumnsHeader(classes);
  // Each bit switches one choice: 1 position, 2 slope, 4 thresholds, 8 fit. With flags 10 the
  // slope cell is 0.5; with flags 2 it is empty, as there is no fit.
  for (int flags = 0; flags < 16; ++flags) {
    ObjectRow row;
    row.object = &m;
    row.imageName = "a.tif";
    row.imagePath = "scans/a.tif";
    row.unit = "cm";
    row.lowerThreshold = 3;
    row.upperThreshold = 140;
    row.positionColumns = flags & 1;
    row.slopeColumns = flags & 2;
    row.withThresholds = row.thresholdsChosen = flags & 4;
    // The row points at m, so this change reaches objectCells although row.object was set earlier.
    m.hasFit = flags & 8;
    const std::string header = csvHeaderLine(row.withThresholds, traitsHeader);
    const std::string cells = objectCells(row);
    SCOPED_TRACE(flags);
    // The header is told of the thresholds only, so position and slope columns that are off must
    // leave empty cells, not fewer cells.
    EXPECT_EQ(cellsOf(header).size(), cellsOf(cells + traitColumns(someTraits(3))).size());
    EXPECT_EQ(cellsOf(header).size(), cellsOf(cells + emptyTraitCells(3)).size());
    EXPECT_EQ(cellUnder(header, cells, "perimeter"), "0.30000000000000004");
    EXPECT_EQ(cellUnder(header, cells, "pixels"), "5000000000");
    EXPECT_EQ(cellUnder(header, cells, "unit"), "cm");
    EXPECT_EQ(cellUnder(header, cells, "top"), row.positionColumns ? "2.5" : "");
    EXPECT_EQ(cellUnder(header, cells, "slope"), row.slopeColumns && m.hasFit ? "0.5" : "");
    EXPECT_EQ(cellUnder(header, cells, "upper"), row.withThresholds ? "140" : "(none)");
  }
  EXPECT_EQ(objectColumnsOfKind(ColumnKind::threshold), ",lower,upper,polarity");
  const std::string header = csvHeaderLine(false, traitsHeader);
  // A blank object part of n columns is n - 1 commas; traitColumns brings the comma that parts it
  // from the traits.
  const std::string row = std::string(cellsOf(csvHeaderLine(false)).size() - 1, ',') + traitColumns(someTraits(3));
  EXPECT_EQ(cellUnder(header, row, "tips"), "3") << header;
  EXPECT_EQ(cellUnder(header, row, "surface_0.25mm_to_0.5mm"), "1.75");
  EXPECT_EQ(cellUnder(header, row, "volume_from_0.5mm"), "2.125");
}

TEST(Columns, TraitCellsCountEveryClass) {
  for (int classes = 1; classes <= maxDiameterClasses; ++classes) {
    const std::vector<std::string> edges(std::size_t(classes - 1), "1");
    // The traits header begins with a comma, so splitting it gives an empty first cell that is no
    // column.
    const std::size_t columns = cellsOf(traitColumnsHeader(classNames(edges))).size() - 1;  // before the first comma
    EXPECT_EQ(columns, traitCellCount(classes));
    // The length in characters equals the column count: one comma for each column and nothing
    // between.
    EXPECT_EQ(emptyTraitCells(classes).size(), columns);
    Traits refused = someTraits(classes);
    // The measures stay filled in, so this shows that the flag alone empties the cells.
    refused.refused = true;
    EXPECT_EQ(traitColumns(refused), emptyTraitCells(classes));
  }
  // Searching backwards from position 0 can match only there, which makes this a test of the
  // prefix.
  EXPECT_EQ(traitColumnsHeader({"all"}).rfind(traitColumnsStart(), 0), 0u);
}

TEST(Columns, PerImageRowsAreTheManifestsTotalsAndTraitsUnderTheirColumns) {
  ManifestRun run;
  run.version = "1.2.3";
  run.traitClasses = classNames({"1mm"});
  ManifestImage image;
  image.path = "scans/b.tif";
  image.outcome = manifestAnalysed;
  image.applied = image.haveTotals = image.haveTraits = true;
  image.totals.objectCount = 4;
  image.totals.totalArea = 1.5;
  image.totals.ignoredLength = 0.1 + 0.2;
  image.totals.acceptedPixels = 77;
  image.traits = someTraits(2);
  const std::string line = manifestImageLine(image);
  const nlohmann::json parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["totals"].size(), std::size_t(totalsMemberCount()));
  EXPECT_EQ(parsed["totals"]["acceptedPixels"], 77);
  // A measure with classes is one member holding an array, so the member count does not grow with
  // the classes.
  EXPECT_EQ(parsed["traits"].size(), std::size(traitColumnTable));
  EXPECT_EQ(parsed["traits"]["volume"].size(), 2u);

  const std::string header = imagesCsvHeaderLine(run.traitClasses);
  // The row is made from the manifest's text, not from the struct, so the values checked below
  // have passed through JSON.
  const std::string row = imagesCsvRow(line, run);
  EXPECT_EQ(cellsOf(header).size(), cellsOf(row).size());
  EXPECT_EQ(cellUnder(header, row, "name"), "b.tif");
  EXPECT_EQ(cellUnder(header, row, "objects"), "4");
  EXPECT_EQ(cellUnder(header, row, "area"), "1.5");
  EXPECT_EQ(cellUnder(header, row, "ignoredLength"), "0.30000000000000004");
  EXPECT_EQ(cellUnder(header, row, "minRatio"), "3");
  EXPECT_EQ(cellUnder(header, row, "branch_points"), "1");
  EXPECT_EQ(cellUnder(header, row, "length_from_1mm"), "1.5");
  EXPECT_EQ(cellUnder(header, row, "version"), "1.2.3");

  // an image refused: its settings' cells and traits' cells are empty
  ManifestImage refused;
  refused.path = "c.tif";
  refused.outcome = manifestRefused;
  const std::string refusedRow = imagesCsvRow(manifestImageLine(refused), run);
  EXPECT_EQ(cellsOf(header).size(), cellsOf(refusedRow).size());
  EXPECT_EQ(cellUnder(header, refusedRow, "minRatio"), "");
  EXPECT_EQ(cellUnder(header, refusedRow, "tips"), "");
  // The version comes from the run, so a refused image has it too.
  EXPECT_EQ(cellUnder(header, refusedRow, "version"), "1.2.3");
}
