// The root traits against ground truth: scans of known roots drawn at 600
// dpi (tests/cli/draw_roots.py), measured by filum-batch --traits with
// class edges between the drawn diameters and the flat ends' forks pruned;
// and the options' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

const std::string batch = FILUM_BINARY_DIR "/bin/filum-batch";
const std::string drawRoots = "/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/cli/draw_roots.py";
const std::vector<std::string> classes = {"below_0.35mm", "0.35mm_to_0.7mm", "0.7mm_to_1.4mm", "from_1.4mm"};
const double sizes[] = {0.25, 0.5, 1.0, 2.0};
constexpr double pixelsPerCm = 600 / 2.54;

// The rows of a CSV file without quoted fields, by column name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> lines = fixtures::lines(text), names;
  auto split = [](const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    std::vector<std::string> fields = split(lines[k]);
    if (k == 0) {
      names = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() || it->second.empty() ? NAN : std::stod(it->second);
}

struct Measured {
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> truth;  // the words of the truth lines
};

// Draws the scan and measures it.
Measured measure(const fixtures::TempDir& dir, const char* kind) {
  Measured m;
  const std::string image = dir.file(std::string(kind) + ".tif"), csv = dir.file(std::string(kind) + ".csv");
  EXPECT_EQ(0, fixtures::run(drawRoots + " " + kind + " " + image + " > " + dir.file("truth.txt")));
  // the default pruning, which needs no length for these scans
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --lower 0 --upper 132 --traits --diameter-classes 0.35mm,0.7mm,1.4mm"
                                     " --csv " + csv + " " + image + " > /dev/null"));
  m.rows = csvRows(fixtures::readFile(csv));
  m.truth = fixtures::words(fixtures::readFile(dir.file("truth.txt")));
  return m;
}

bool referencesMissing() { return fixtures::run("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0; }

}  // namespace

TEST(RootTraits, SeparateWiresOfFourSizes) {
  if (referencesMissing()) GTEST_SKIP() << "python3-numpy or python3-pil is missing";
  fixtures::TempDir dir;
  const Measured m = measure(dir, "wires");
  ASSERT_EQ(8u, m.rows.size());
  ASSERT_EQ(24u, m.truth.size());
  for (const auto& row : m.rows) {
    // the size is the nearest drawn diameter, the wire the one of its length
    const double meanDiameter = number(row, "mean_diameter") * 10;  // mm
    int k = 0;
    for (int i = 1; i < 4; ++i)
      if (std::fabs(meanDiameter - sizes[i]) < std::fabs(meanDiameter - sizes[k])) k = i;
    double drawn = 0;
    for (std::size_t t = 0; t < m.truth.size(); t += 3)
      if (std::stod(m.truth[t + 1]) == sizes[k]) {
        const double length = std::stod(m.truth[t + 2]) / pixelsPerCm;
        if (drawn == 0 || std::fabs(length - number(row, "length")) < std::fabs(drawn - number(row, "length")))
          drawn = length;
      }
    SCOPED_TRACE(std::to_string(sizes[k]) + " mm, drawn " + std::to_string(drawn) + " cm");
    // a flat end's forks pruned: two tips, no branch point
    EXPECT_EQ(2, number(row, "tips"));
    EXPECT_EQ(0, number(row, "branch_points"));
    const double d = sizes[k] / 10;  // cm
    double volume = 0, surface = 0;
    for (const std::string& c : classes) {
      volume += number(row, "volume_" + c);
      surface += number(row, "surface_" + c);
    }
    EXPECT_NEAR(1, number(row, "length_" + classes[std::size_t(k)]) / drawn, 0.02);
    EXPECT_NEAR(1, volume / (M_PI * d * d / 4 * drawn), 0.05);
    EXPECT_NEAR(1, surface / (M_PI * d * drawn), 0.03);
    EXPECT_NEAR(1, number(row, "mean_diameter") / d, 0.03);
  }
}

TEST(RootTraits, ConnectedSystemsShareTheirLengthByClass) {
  if (referencesMissing()) GTEST_SKIP() << "python3-numpy or python3-pil is missing";
  fixtures::TempDir dir;
  const Measured m = measure(dir, "systems");
  ASSERT_EQ(2u, m.rows.size());
  ASSERT_EQ(18u, m.truth.size());
  for (std::size_t t = 0; t < m.truth.size(); t += 3) {
    // system 0 is the one with the 2 mm main axis
    const bool firstIsThick = number(m.rows[0], "length_from_1.4mm") > number(m.rows[1], "length_from_1.4mm");
    const auto& row = m.rows[(m.truth[t] == "0") == firstIsThick ? 0 : 1];
    const double mm = std::stod(m.truth[t + 1]), drawn = std::stod(m.truth[t + 2]) / pixelsPerCm;
    int k = 0;
    while (sizes[k] != mm) ++k;
    SCOPED_TRACE("system " + m.truth[t] + ", " + m.truth[t + 1] + " mm");
    const std::string& c = classes[std::size_t(k)];
    EXPECT_NEAR(1, number(row, "length_" + c) / drawn, 0.05);
    EXPECT_NEAR(1, number(row, "volume_" + c) / (M_PI * mm * mm / 400 * drawn), 0.08);
  }
}

TEST(RootTraits, OptionsAreCheckedAndUncalibratedScansSaySo) {
  fixtures::TempDir dir;
  const std::string sample = FILUM_SOURCE_DIR "/samples/roots-grey8.tif";
  for (const char* bad : {"--diameter-classes 0.5mm,0.25mm", "--diameter-classes 1mm,2", "--diameter-classes x",
                          "--max-diameter 0", "--prune -1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(2, fixtures::run(batch + " --traits " + bad + " " + sample + " > /dev/null 2>&1"));
  }
  // objects thicker than the largest diameter resolved: empty cells but
  // their untraced ones, and a warning that counts them; the image has the
  // other objects' sums and counts them, in the manifest too
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --lower 0 --upper 140 --traits --max-diameter 0.3mm --csv " +
                             dir.file("thick.csv") + " --manifest " + dir.file("thick.json") + " " + sample +
                             " > /dev/null 2> " + dir.file("thick.txt")));
  EXPECT_NE(std::string::npos, fixtures::readFile(dir.file("thick.txt")).find("not traced (thicker than --max-diameter"));
  int untraced = 0, traced = 0;
  for (const auto& row : csvRows(fixtures::readFile(dir.file("thick.csv")))) {
    const bool refused = number(row, "untraced_objects") == 1;
    if (number(row, "width") > 0.02) {
      EXPECT_TRUE(refused);
    }
    EXPECT_EQ(refused, std::isnan(number(row, "skeleton_length")));
    EXPECT_EQ(refused ? number(row, "length") : 0, number(row, "untraced_length"));
    (refused ? untraced : traced) += 1;
  }
  EXPECT_GT(untraced, 0);
  EXPECT_GT(traced, 0);
  const std::string manifest = fixtures::readFile(dir.file("thick.json"));
  EXPECT_NE(std::string::npos, manifest.find("\"untracedObjects\":" + std::to_string(untraced))) << manifest;
  EXPECT_EQ(std::string::npos, manifest.find("\"traits\":\"refused\""));
  EXPECT_NE(std::string::npos, manifest.find("\"pruning\":\"terminal branches up to sqrt(2) radii"));
  // an image without resolution: empty cells, and a warning that says why
  ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("bare.tif"), {"..........", ".########.", ".........."}));
  const std::string csv = dir.file("bare.csv");
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --traits --csv " + csv + " " + dir.file("bare.tif") + " > /dev/null 2> " +
                             dir.file("err.txt")));
  EXPECT_NE(std::string::npos, fixtures::readFile(dir.file("err.txt")).find("needs --diameter-classes and --max-diameter in pixels"));
  const auto rows = csvRows(fixtures::readFile(csv));
  ASSERT_EQ(1u, rows.size());
  EXPECT_TRUE(std::isnan(number(rows[0], "skeleton_length")));
  // in pixels it has them
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --traits --diameter-classes 2,4 --max-diameter 10 --csv " +
                             dir.file("px.csv") + " " + dir.file("bare.tif") + " > /dev/null 2>&1"));
  const auto px = csvRows(fixtures::readFile(dir.file("px.csv")));
  ASSERT_EQ(1u, px.size());
  EXPECT_NEAR(7, number(px[0], "skeleton_length"), 1e-12);
  // a file with the traits' columns (a header longer than 512 bytes) takes
  // the rows of another such run, and refuses those without them
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --traits --diameter-classes 2,4 --max-diameter 10 --csv " +
                             dir.file("px.csv") + " " + dir.file("bare.tif") + " > /dev/null 2>&1"));
  EXPECT_EQ(2u, csvRows(fixtures::readFile(dir.file("px.csv"))).size());
  EXPECT_EQ(2, fixtures::run(batch + " --quiet --csv " + dir.file("px.csv") + " " + dir.file("bare.tif") +
                             " > /dev/null 2> " + dir.file("err2.txt")));
  EXPECT_NE(std::string::npos, fixtures::readFile(dir.file("err2.txt")).find("has the columns of a run with --traits"));
  // the skeleton of a line one pixel wide is the line: its TIFF is the
  // binary TIFF; --skeleton needs --traits
  EXPECT_EQ(0, fixtures::run(batch + " --quiet --traits --diameter-classes 2 --max-diameter 10 --skeleton " +
                             dir.file("s.tif") + " --tiff " + dir.file("b.tif") + " " + dir.file("bare.tif") +
                             " > /dev/null 2>&1"));
  EXPECT_EQ(fixtures::readFile(dir.file("b.tif")), fixtures::readFile(dir.file("s.tif")));
  EXPECT_EQ(2, fixtures::run(batch + " --skeleton " + dir.file("t.tif") + " " + dir.file("bare.tif") + " > /dev/null 2>&1"));
}

// A join of two objects on a dense page of noise (found among seeded random
// images): the kept object's traits take the absorbed one's sums also when
// taking its own adds a slot (which read freed memory before: the sanitizer
// build stops on it), so the objects' skeleton lengths, tips and branch
// points add up to the image's.
TEST(RootTraits, JoinedObjectsKeepTheirSumsOnADensePage) {
  fixtures::TempDir dir;
  const std::vector<std::string> rows = {
      "###..#.###.#.#....######..##.#..", ".####.#...#.###..##....#######..", "...##.######....#.#.##...###.##.",
      "..##..#####.#.#.#....#.#.####...", ".#####.#...####......#.######.#.", "..#.#.#..#.#..#.#####..#....##..",
      ".###..##########.....#..#...#...", "#######.#.#...#...###..###..##.#", "##.######.#..###..#..#.####...#.",
      "#..######.######.##...#.###..#.#", "##.##.###.###.#..####..#####.##.", "...##..#..##.#..###.#.#####.#.#.",
      ".#..#...#.###.###.######...#....", "..####...###.##..#########.#....", "#.##..#..###.##########..#######",
      "..####.#...##.#......#.##.#...##", "##.#...#.#.#.#.##.#..#...#.###..", "#.#.#....#.####.###..#.#....###.",
      "..#####...########...#...#.####.", ".#...#.#.....###.###.#.#.#.####.", ".#.##..####.....######.####.....",
      "##.##..##.#####.##.#.##.......##", ".##.#####..#..##.#.#######...###", "##.#..#.#.#.#.####.....######.#.",
      ".#.####...######.###.#....#.###.", "....#.##..##.#.####.###.###.###.", "###.#..##.#.###..###..#.##.#....",
      ".##.#.###..#.###..#####..#..##..", "#.##...#.#######...##.#.####...#", "##..##.##.######....###...##.#..",
      "...#.##..##.#.####.####.####.##.", ".####.#..##.#.##.##.##.#..####.#", ".#....###.#.##..#...#.##..#.##.#",
      "..#..##.#...##...###...###.##.##", "############..#.#....#.#..##.###", "...#.#.......#######....########",
      "##..####...##.##.#.####.#...####", "######...#...#####..###..###..##", "##.#...#.###....#...########..##",
      "....##.####.###.#..###.#..#..##.", ".##.##..#.####.#.#####.#..####.#", ".#...##.##.##.###...#.##.#..#..#",
      "..###...####....##...###.#.##..#", ".##..#..##...####..#..##...##..#", "##.##..#...##.##.##.#.#.....##.#",
      "#.####..##..###.##..#.#.#.##.###", "####.#..#.##..#.#..##.##.##...##", ".#.##.###..#.....##.#.##..##.#.#",
      "###.##.#.#.....#.#.#..##.###.#.#", ".########.#..#.##..#.#.##..#...#", ".#####.#####.###.#....#.##...###",
      "...#.##.#####.##.##..##.#.#.##.#", "##...#.#.#.#####...###..#.##.###", "##..#.###.#.#.###.##.#.#.###...#",
      "#.##.#####....##.##..#####.##.##", ".###..#..####.###.##.#####.#.###", ".##.#.####......#...##.#.#.#####",
      "##...#.###.#.##.###.#.####.#.###", ".#....#.#####...#####..######.#.", "#.....#####.#.####..#####.#.##.#",
      "##.##.####.#.#..#.####..###.##.#", "###..#####..#..#..##...#.....###", "..#..##....#..##..##...#.#.#.#..",
      ".......##.###...#..######.#..#..", ".##.##.#..##.###.##..#..##.....#",
  };
  ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("dense.tif"), rows));
  ASSERT_EQ(0, fixtures::run(batch + " --quiet --jobs 1 --lower 0 --upper 140 --op open --coef 5 --traits --diameter-classes 2,4,8 --max-diameter 40"
                             " --prune 3 --csv " + dir.file("o.csv") + " --images-csv " + dir.file("i.csv") + " " +
                             dir.file("dense.tif") + " > /dev/null 2>&1"));
  const auto objects = csvRows(fixtures::readFile(dir.file("o.csv")));
  const auto image = csvRows(fixtures::readFile(dir.file("i.csv")));
  ASSERT_EQ(image.size(), 1u);
  ASSERT_GE(objects.size(), 2u);
  for (const char* column : {"skeleton_length", "tips", "branch_points"}) {
    double sum = 0;
    for (const auto& row : objects) sum += number(row, column);
    EXPECT_NEAR(sum, number(image[0], column), 1e-9) << column;
  }
}

// Every output with the traits is the same whatever --jobs, and the merge of
// two parts is the whole run's; the profile's class lengths add up to each
// image's, and the picture says it shows the skeleton.
TEST(RootTraits, OneRunWhateverJobsAndParts) {
  fixtures::TempDir dir;
  const std::string samples = FILUM_SOURCE_DIR "/samples/";
  const std::vector<std::string> images = {samples + "roots-grey8.tif", samples + "roots-mm.tif",
                                           samples + "roots-strips.tif", samples + "roots-bilevel.tif"};
  auto runInto = [&](const std::string& name, const std::string& extra, std::size_t first, std::size_t count) {
    std::string command = batch + " --quiet --lower 0 --upper 140 --traits --prune 5 --csv " + dir.file(name + ".csv") +
                          " --images-csv " + dir.file(name + "-images.csv") + " --profile " + dir.file(name + "-p.csv") +
                          " --manifest " + dir.file(name + ".json") + " " + extra;
    for (std::size_t i = first; i < first + count; ++i) command += " " + images[i];
    return fixtures::run(command + " > /dev/null 2>&1");
  };
  ASSERT_EQ(0, runInto("one", "--jobs 1 --overlay " + dir.file("pictures"), 0, 4));
  ASSERT_EQ(0, runInto("three", "--jobs 3", 0, 4));
  ASSERT_EQ(0, runInto("a", "--part 1/2", 0, 2));
  ASSERT_EQ(0, runInto("b", "--part 2/2", 2, 2));
  for (const char* output : {".csv", "-images.csv", "-p.csv"}) {
    SCOPED_TRACE(output);
    const std::string one = fixtures::readFile(dir.file(std::string("one") + output));
    EXPECT_EQ(one, fixtures::readFile(dir.file(std::string("three") + output)));
    const std::string merged = dir.file(std::string("merged") + output);
    ASSERT_EQ(0, fixtures::run(batch + " --merge " + merged + " " + dir.file(std::string("a") + output) + " " +
                               dir.file(std::string("b") + output) + " > /dev/null 2>&1"));
    EXPECT_EQ(one, fixtures::readFile(merged));
  }
  // per image, the bands' class lengths against the image's own
  const auto bands = csvRows(fixtures::readFile(dir.file("one-p.csv")));
  const auto perImage = csvRows(fixtures::readFile(dir.file("one-images.csv")));
  ASSERT_EQ(4u, perImage.size());
  for (const auto& image : perImage) {
    SCOPED_TRACE(image.at("name"));
    for (const char* c : {"below_0.25mm", "0.25mm_to_0.5mm", "from_2mm"}) {
      double sum = 0;
      for (const auto& band : bands)
        if (band.at("path") == image.at("path")) sum += number(band, std::string("length_") + c);
      EXPECT_NEAR(number(image, std::string("length_") + c), sum, 6e-4);
    }
  }
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" +
                             dir.file("pictures/roots-grey8-overlay.png") + "').info['Description'])\" > " +
                             dir.file("legend.txt")));
  EXPECT_NE(std::string::npos, fixtures::readFile(dir.file("legend.txt")).find("the skeleton measured"));
}

// The picture shows the skeleton of the accepted objects only: specks the
// size filters ignore get no tip marks, and the tips of a root are squares
// on it, its line black on its blue.
TEST(RootTraits, ThePictureMarksOnlyTheAcceptedObjects) {
  if (referencesMissing()) GTEST_SKIP() << "python3-numpy or python3-pil is missing";
  fixtures::TempDir dir;
  // a bar 9 rows thick and 300 long, and 60 specks of 2 x 2 around it
  std::vector<std::string> rows(120, std::string(400, '.'));
  for (int y = 55; y < 64; ++y)
    for (int x = 50; x < 350; ++x) rows[y][x] = '#';
  for (int k = 0; k < 60; ++k) {
    const int y = 5 + (k * 37) % 40 + (k % 2) * 70, x = 5 + (k * 53) % 390;
    rows[y][x] = rows[y][x + 1] = rows[y + 1][x] = rows[y + 1][x + 1] = '#';
  }
  ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("specks.tif"), rows));
  ASSERT_EQ(0, fixtures::run(batch + " --quiet --traits --diameter-classes 2,4 --max-diameter 20 --min-area 10 "
                                     "--overlay " + dir.path.string() + " --csv /dev/null " + dir.file("specks.tif") +
                             " > /dev/null 2>&1"));
  // the colours' pixels: tips, branch points and the line, and how many
  // tip pixels lie more than 3 pixels from the bar's blue or black
  const std::string count = dir.file("count.py");
  fixtures::writeFile(count,
                      "import sys, numpy\n"
                      "from PIL import Image\n"
                      "p = numpy.array(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
                      "def mask(c): return (p == c).all(axis=2)\n"
                      "tip, branch, line = mask((240, 228, 66)), mask((204, 121, 167)), mask((0, 0, 0))\n"
                      "near = mask((0, 114, 178)) | line\n"
                      "grown = near.copy()\n"
                      "for dy in range(-3, 4):\n"
                      "    for dx in range(-3, 4):\n"
                      "        grown |= numpy.roll(numpy.roll(near, dy, 0), dx, 1)\n"
                      "print(tip.sum(), branch.sum(), line.sum(), (tip & ~grown).sum())\n");
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 " + count + " " + dir.file("specks-overlay.png") + " > " +
                             dir.file("n.txt")));
  const std::vector<std::string> n = fixtures::words(fixtures::readFile(dir.file("n.txt")));
  ASSERT_EQ(4u, n.size());
  EXPECT_EQ("50", n[0]);  // the bar's two tips, 5 x 5 each
  EXPECT_EQ("0", n[1]);
  EXPECT_GT(std::stoi(n[2]), 250);  // the line between them
  EXPECT_EQ("0", n[3]);
}

// A ruler beside the roots: the ruler alone is not traced, and the image's
// traits are the roots' sums.
TEST(RootTraits, ARulerBesideTheRootsIsTheOnlyOneUntraced) {
  if (referencesMissing()) GTEST_SKIP() << "python3-numpy or python3-pil is missing";
  fixtures::TempDir dir;
  const std::string image = dir.file("ruler.tif");
  ASSERT_EQ(0, fixtures::run(drawRoots + " wires " + image + " > /dev/null"));
  // 3 mm wide and 60 mm long below the wires, as dark as they are
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 -c \"import sys, numpy; from PIL import Image; "
                             "i = Image.open(sys.argv[1]); a = numpy.array(i); a[1424:1495, 300:1717] = 40; "
                             "Image.fromarray(a).save(sys.argv[1], dpi=(600, 600))\" " + image));
  const std::string csv = dir.file("o.csv"), images = dir.file("i.csv");
  ASSERT_EQ(0, fixtures::run(batch + " --quiet --lower 0 --upper 132 --traits --max-diameter 2.5mm "
                                     "--diameter-classes 0.35mm,0.7mm,1.4mm --csv " + csv + " --images-csv " + images +
                             " " + image + " > /dev/null 2> " + dir.file("err.txt")));
  const auto rows = csvRows(fixtures::readFile(csv));
  ASSERT_EQ(9u, rows.size());
  double tracedLength = 0, rulerLength = 0;
  int untraced = 0;
  for (const auto& row : rows) {
    if (number(row, "width") > 0.25) {  // the ruler, 0.3 cm wide
      EXPECT_EQ(1, number(row, "untraced_objects"));
      EXPECT_TRUE(std::isnan(number(row, "skeleton_length")));
      rulerLength = number(row, "length");
      ++untraced;
    } else {
      EXPECT_EQ(0, number(row, "untraced_objects"));
      EXPECT_EQ(2, number(row, "tips"));
      tracedLength += number(row, "length");
    }
  }
  EXPECT_EQ(1, untraced);
  const auto imageRows = csvRows(fixtures::readFile(images));
  ASSERT_EQ(1u, imageRows.size());
  const auto& im = imageRows[0];
  double classesSum = 0;
  for (const std::string& c : classes) classesSum += number(im, "length_" + c);
  EXPECT_NEAR(tracedLength, classesSum, 1e-9 * tracedLength);
  EXPECT_EQ(1, number(im, "untraced_objects"));
  EXPECT_NEAR(rulerLength, number(im, "untraced_length"), 1e-9 * rulerLength);
  EXPECT_NE(std::string::npos, fixtures::readFile(dir.file("err.txt")).find("1 object is not traced"));
}
