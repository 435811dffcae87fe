// filum-batch --report: the page of a batch with hidden bad images (a blank
// scan, an inverted one, a camera photo of 72 dpi, a crowded scan, a cut
// file) among good ones, opened in headless Chromium and read from its DOM
// after the page's script ran: one row per image, every thumbnail loaded,
// the bad images flagged and the good ones not, the sort by a column, and
// no fetch from the network; and the same report from one job, eight jobs
// and the merge of three parts. A screenshot is kept in build/artifacts/.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::shellQuote;

namespace {

const std::string batch = FILUM_BINARY_DIR "/bin/filum-batch";
const std::string drawRoots = "/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/cli/draw_roots.py";
// the class edges between the sizes drawn, so that the good scans have little length near an edge
const std::string options = "--settings /dev/null --quiet --traits --prune 40 --diameter-classes 0.35mm,0.7mm,1.4mm ";
const std::vector<std::string> images = {"good-wires.tif", "blank.tif",   "inverted.tif", "camera.tif",
                                         "good-systems.tif", "crowded.tif", "cut.tif"};

// The batch's images, drawn by the project's root drawer and ImageMagick;
// the cut file is filum's own binary TIFF of a good scan, cut in half (its
// header first, so that its rows are what is missing).
void makeImages(const fixtures::TempDir& dir) {
  const std::string d = shellQuote(dir.path.string()) + "/";
  ASSERT_EQ(fixtures::run(drawRoots + " wires " + d + "good-wires.tif > /dev/null"), 0);
  ASSERT_EQ(fixtures::run(drawRoots + " systems " + d + "good-systems.tif > /dev/null"), 0);
  ASSERT_EQ(fixtures::run("convert -size 1200x900 xc:'gray(88%)' -depth 8 -density 600 -units PixelsPerInch " + d +
                          "blank.tif"), 0);
  // light wires on a dark ground in a light frame: the frame is taken for
  // the background, so the dark ground is the object, one over half the image
  ASSERT_EQ(fixtures::run("convert " + d + "good-wires.tif -negate -bordercolor 'gray(88%)' -border 4 " + d +
                          "inverted.tif"), 0);
  ASSERT_EQ(fixtures::run("convert " + d + "good-systems.tif -density 72 -units PixelsPerInch " + d + "camera.tif"), 0);
  // a mat of roots 3 mm apart both ways: about 6 cm of root per cm²
  std::string draw;
  for (int k = 0; k < 1200; k += 71)
    draw += " -draw 'line " + std::to_string(k) + ",0 " + std::to_string(k + 300) + ",1199' -draw 'line 0," +
            std::to_string(k) + " 1199," + std::to_string(k + 200) + "'";
  ASSERT_EQ(fixtures::run("convert -size 1200x1200 xc:'gray(88%)' -stroke 'gray(16%)' -strokewidth 8" + draw +
                          " -alpha off -type Grayscale -depth 8 -density 600 -units PixelsPerInch " + d +
                          "crowded.tif"), 0);
  ASSERT_EQ(fixtures::run(shellQuote(batch) + " " + options + "--tiff " + d + "whole.tif " + d +
                          "good-systems.tif > /dev/null 2>&1"), 0);
  const std::string whole = readFile(dir.file("whole.tif"));
  fixtures::writeFile(dir.file("cut.tif"), whole.substr(0, whole.size() / 2));
}

std::string imageList(const fixtures::TempDir& dir, std::size_t from, std::size_t to) {
  std::string list;
  for (std::size_t k = from; k < to; ++k) list += " " + shellQuote(dir.file(images[k]));
  return list;
}

bool haveChromium() { return fixtures::run("command -v chromium > /dev/null 2>&1") == 0; }

// Chromium without a network: its own services' names resolve to nothing.
std::string chromium(const fixtures::TempDir& dir, const std::string& what) {
  static int profiles = 0;
  const std::string profile = dir.file("chromium-profile-" + std::to_string(++profiles));
  return "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
         "--disable-component-update --disable-sync --user-data-dir=" + shellQuote(profile) +
         (geteuid() == 0 ? " --no-sandbox" : "") + " --host-resolver-rules='MAP * ~NOTFOUND' " + what +
         " 2>/dev/null";
}

struct DomRow {
  std::string path;
  std::set<std::string> flags;
  std::string loaded;  // the thumbnail's data-loaded
  std::vector<std::string> values;  // each cell's data-v
};

std::vector<DomRow> tableRows(const std::string& dom) {
  std::vector<DomRow> rows;
  const std::size_t body = dom.find("<tbody>", dom.find("id=\"images\""));
  const std::string table = dom.substr(body, dom.find("</tbody>", body) - body);
  const std::regex rowPattern("<tr[^>]*data-order=\"[0-9]+\"[^>]*>([\\s\\S]*?)</tr>");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), rowPattern); it != std::sregex_iterator(); ++it) {
    DomRow r;
    const std::string html = (*it)[1];
    std::smatch m;
    if (std::regex_search(html, m, std::regex("<small>([^<]*)</small>"))) r.path = m[1];
    if (std::regex_search(html, m, std::regex("data-loaded=\"([a-z]+)\""))) r.loaded = m[1];
    const std::regex flag("data-flag=\"([a-z-]+)\""), value("<td[^>]*data-v=\"([^\"]*)\"");
    for (auto f = std::sregex_iterator(html.begin(), html.end(), flag); f != std::sregex_iterator(); ++f)
      r.flags.insert((*f)[1]);
    for (auto v = std::sregex_iterator(html.begin(), html.end(), value); v != std::sregex_iterator(); ++v)
      r.values.push_back((*v)[1]);
    rows.push_back(r);
  }
  return rows;
}

// The page without the one field that differs between runs, the time taken.
std::string timeless(const std::string& page) {
  return std::regex_replace(page, std::regex("id=\"time-taken\">[^<]*"), "id=\"time-taken\">");
}

// The data file without its end line, which holds the time taken.
std::string dataWithoutEnd(const std::string& dir) {
  std::string data = readFile(dir + "/report.jsonl");
  const std::size_t last = data.rfind("{\"end\"");
  return last == std::string::npos ? data : data.substr(0, last);
}

std::map<std::string, std::string> thumbnails(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/t"))
    files[e.path().filename().string()] = readFile(e.path().string());
  return files;
}

TEST(Report, ChromiumShowsEveryImageAndFlagsTheBadOnes) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed (scripts/install-test-deps.sh)";
  fixtures::TempDir dir;
  makeImages(dir);
  const std::string report = dir.file("report");
  ASSERT_EQ(fixtures::run(shellQuote(batch) + " " + options + "--report " + shellQuote(report) +
                          imageList(dir, 0, images.size()) + " > /dev/null 2>&1"), 1);  // the cut file fails

  const std::string page = "file://" + report + "/index.html";
  const std::string netLog = dir.file("net.json");
  ASSERT_EQ(fixtures::run(chromium(dir, "--log-net-log=" + shellQuote(netLog) + " --dump-dom " +
                                            shellQuote(page + "#sort=-length") + " > " +
                                            shellQuote(dir.file("dom.html")))), 0);
  const std::string dom = readFile(dir.file("dom.html"));
  const std::vector<DomRow> rows = tableRows(dom);
  ASSERT_EQ(rows.size(), images.size()) << dom;
  const std::map<std::string, std::string> expected = {{"blank.tif", "no-pixel"}, {"inverted.tif", "huge-object"},
                                                       {"camera.tif", "resolution"}, {"crowded.tif", "crowded"},
                                                       {"cut.tif", "cut"}};
  std::set<std::string> seen;
  for (const DomRow& r : rows) {
    const std::string name = std::filesystem::path(r.path).filename().string();
    seen.insert(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(r.loaded, "yes");  // each image's thumbnail, the cut one's too
    if (expected.count(name) != 0) {
      EXPECT_EQ(r.flags.count(expected.at(name)), 1u);
    } else {
      EXPECT_TRUE(r.flags.empty()) << *r.flags.begin();
    }
  }
  EXPECT_EQ(seen.size(), images.size());
  // sorted by the length (the seventh column), longest first, empty cells last
  EXPECT_NE(dom.find("data-sorted=\"length descending\""), std::string::npos);
  double previous = 1e300;
  bool emptySeen = false;
  for (const DomRow& r : rows) {
    ASSERT_GT(r.values.size(), 6u);
    if (r.values[6].empty()) {
      emptySeen = true;
      continue;
    }
    EXPECT_FALSE(emptySeen);
    EXPECT_LE(std::stod(r.values[6]), previous);
    previous = std::stod(r.values[6]);
  }
  // nothing fetched: the page refers to no other site, and every request
  // in the browser's network log is its own (no page is its initiator)
  EXPECT_EQ(std::regex_search(readFile(report + "/index.html"), std::regex("(src|href)=\"[a-z]+://")), false);
  const std::string log = readFile(netLog);
  ASSERT_FALSE(log.empty());
  const std::regex initiator("\"initiator\":\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), initiator); it != std::sregex_iterator(); ++it)
    EXPECT_EQ((*it)[1], "not an origin");

  std::filesystem::create_directories(FILUM_BINARY_DIR "/artifacts");
  EXPECT_EQ(fixtures::run(chromium(dir, "--window-size=1400,2400 --screenshot=" FILUM_BINARY_DIR
                                        "/artifacts/report.png " + shellQuote(page) + " > /dev/null")), 0);
}

TEST(Report, OneJobEightJobsAndThreePartsMergedGiveOneReport) {
  fixtures::TempDir dir;
  makeImages(dir);
  const std::string quiet = " > /dev/null 2>&1";
  const std::string one = dir.file("one"), eight = dir.file("eight"), merged = dir.file("merged");
  fixtures::run(shellQuote(batch) + " " + options + "--jobs 1 --report " + shellQuote(one) +
                imageList(dir, 0, images.size()) + quiet);
  fixtures::run(shellQuote(batch) + " " + options + "--jobs 8 --report " + shellQuote(eight) +
                imageList(dir, 0, images.size()) + quiet);
  const std::size_t cuts[] = {0, 2, 5, images.size()};
  std::string parts;
  for (int k = 0; k < 3; ++k) {
    const std::string part = dir.file("part" + std::to_string(k + 1));
    fixtures::run(shellQuote(batch) + " " + options + "--part " + std::to_string(k + 1) + "/3 --report " +
                  shellQuote(part) + imageList(dir, cuts[k], cuts[k + 1]) + quiet);
    parts += " " + shellQuote(part);
  }
  ASSERT_EQ(fixtures::run(shellQuote(batch) + " --merge " + shellQuote(merged) + parts), 0);
  const std::string reference = timeless(readFile(one + "/index.html"));
  ASSERT_NE(reference.find("id=\"time-taken\""), std::string::npos);
  EXPECT_EQ(reference.find("Incomplete"), std::string::npos);
  for (const std::string& other : {eight, merged}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(timeless(readFile(other + "/index.html")), reference);
    EXPECT_EQ(dataWithoutEnd(other), dataWithoutEnd(one));
    EXPECT_EQ(thumbnails(other), thumbnails(one));
  }
  EXPECT_EQ(thumbnails(one).size(), images.size());

  // a merge refuses parts out of order and an existing output, making nothing
  EXPECT_EQ(fixtures::run(shellQuote(batch) + " --merge " + shellQuote(dir.file("again")) + " " +
                          shellQuote(dir.file("part2")) + " " + shellQuote(dir.file("part1")) + " " +
                          shellQuote(dir.file("part3")) + quiet), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("again")));
  EXPECT_EQ(fixtures::run(shellQuote(batch) + " --merge " + shellQuote(merged) + parts + quiet), 1);
  // nor a part whose thumbnail would be copied to a path of its choosing
  fixtures::run("cp -r " + shellQuote(dir.file("part2")) + " " + shellQuote(dir.file("bent")) + " && sed -i " +
                shellQuote("s|\"thumbnail\":\"t/|\"thumbnail\":\"../t/|") + " " +
                shellQuote(dir.file("bent/report.jsonl")));
  EXPECT_EQ(fixtures::run(shellQuote(batch) + " --merge " + shellQuote(dir.file("again")) + " " +
                          shellQuote(dir.file("part1")) + " " + shellQuote(dir.file("bent")) + " " +
                          shellQuote(dir.file("part3")) + quiet), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("again")));
  // a report is one run's: an existing report is not written into
  EXPECT_EQ(fixtures::run(shellQuote(batch) + " " + options + "--report " + shellQuote(one) +
                          imageList(dir, 0, 1) + quiet), 2);
}

// The per-image table gives the pixel size in mm and the share of the
// length within a pixel of a class edge: nearly all of it for wires drawn
// on the edges, nearly none for wires between them.
TEST(Report, TheTablesSayHowMuchLengthLiesNearAClassEdge) {
  fixtures::TempDir dir;
  ASSERT_EQ(fixtures::run(drawRoots + " wires " + shellQuote(dir.file("wires.tif")) + " > /dev/null"), 0);
  const std::vector<std::pair<std::string, bool>> cases = {{"0.25mm,0.5mm,1mm,2mm", true},
                                                           {"0.35mm,0.7mm,1.4mm", false}};
  for (const auto& [edges, onEdges] : cases) {
    SCOPED_TRACE(edges);
    const std::string table = dir.file(onEdges ? "on.csv" : "between.csv");
    // thresholds given: the otsu run's thresholds cell holds a comma
    ASSERT_EQ(fixtures::run(shellQuote(batch) + " --settings /dev/null --lower 0 --upper 132 --quiet --traits " +
                            "--prune 40 --diameter-classes " + edges + " --images-csv " + shellQuote(table) + " " +
                            shellQuote(dir.file("wires.tif")) +
                            " > /dev/null 2>&1"), 0);
    const std::vector<std::string> lines = fixtures::lines(readFile(table));
    ASSERT_GE(lines.size(), 2u);
    std::map<std::string, std::string> row;
    std::vector<std::string> names, cells;
    for (std::stringstream in(lines[0]); in.good();) names.emplace_back(), std::getline(in, names.back(), ',');
    for (std::stringstream in(lines[1]); in.good();) cells.emplace_back(), std::getline(in, cells.back(), ',');
    for (std::size_t k = 0; k < names.size() && k < cells.size(); ++k) row[names[k]] = cells[k];
    EXPECT_NEAR(std::stod(row["pixelSize"]), 25.4 / 600, 1e-12);
    if (onEdges) EXPECT_GT(std::stod(row["edge_share"]), 0.8);
    else EXPECT_LT(std::stod(row["edge_share"]), 0.02);
  }
}

}  // namespace
