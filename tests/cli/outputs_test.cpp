// filum-batch's overlay pictures, depth profile, manifest and --merge, run
// as a program: the bytes of --jobs 1 with several jobs, parts merged into
// the files of one run, band totals equal to the summary's to the last
// digit on the benchmark images, the manifest's digests and outcomes, and
// outputs that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::shellQuote;

namespace {

const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";
const std::string samples = FILUM_SOURCE_DIR "/samples/";

struct Ran {
  int status = -1;
  std::string err;
};

class Outputs : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  // the thresholds 0 to 140 from a settings file, so that the 4-bit sample
  // takes its depth's (a threshold on the command line must fit every image)
  void SetUp() override { fixtures::writeFile(dir.file("t.vok"), "\r\n\r\n\r\n140\r\n0\r\n"); }
  Ran batch(const std::string& args) {
    Ran r;
    const std::string d = dir.path.string();
    r.status = fixtures::run("cd " + shellQuote(d) + " && XDG_CONFIG_HOME=" + shellQuote(d + "/xdg") + " " +
                             shellQuote(program) + " --quiet " + args + " > out.txt 2> err.txt");
    r.err = readFile(dir.file("err.txt"));
    return r;
  }
  Ran merge(const std::string& args) {
    Ran r;
    const std::string d = dir.path.string();
    r.status = fixtures::run("cd " + shellQuote(d) + " && " + shellQuote(program) + " --merge " + args + " 2> err.txt");
    r.err = readFile(dir.file("err.txt"));
    return r;
  }
  std::string file(const std::string& name) { return readFile(dir.file(name)); }
  // Parts of the run of b- and c- (MergeRefusesPartsThatDoNotMakeOneRun)
  // changed so that only their digest tells: a number changed in place, the
  // image count off by one, another run's bytes under this run's closing line.
  void writeChangedParts() {
    const std::string manifest = file("b-m.json");
    const std::string partTwo = file("b-s.txt");
    std::string edited = partTwo;
    const std::size_t digit = edited.find_first_of("123456789", edited.find("\r\n") + 2);
    edited[digit] = edited[digit] == '9' ? '8' : char(edited[digit] + 1);
    fixtures::writeFile(dir.file("edited.txt"), edited);
    std::string counted = partTwo;
    counted.replace(counted.find(" images 1 "), 10, " images 2 ");
    fixtures::writeFile(dir.file("counted.txt"), counted);
    // another run's part with this run's digest put in its closing line
    auto runOf = [](const std::string& text) { return text.substr(text.rfind(" run ") + 5, 64); };
    std::string copied = file("c-s.txt");
    copied.replace(copied.rfind(" run ") + 5, 64, runOf(partTwo));
    fixtures::writeFile(dir.file("copied.txt"), copied);
    std::string profile = file("b-p.csv");
    profile[profile.find_first_of("123456789", profile.find("\r\n") + 2)] ^= 1;
    fixtures::writeFile(dir.file("edited.csv"), profile);
    std::string images = manifest;
    const std::size_t rows = images.find("\"rowsRead\":") + 11;
    images[rows] = images[rows] == '9' ? '8' : char(images[rows] + 1);
    fixtures::writeFile(dir.file("edited.json"), images);
  }
};

const std::string analysis = "--settings t.vok ";

std::string sampleList() {
  std::string list;
  for (const char* name : {"roots-bilevel.tif", "roots-grey4.tif", "roots-grey8.tif", "roots-mm.tif", "roots-strips.tif"})
    list += shellQuote(samples + name) + " ";
  return list;
}

std::string outputsOf(const std::string& prefix) {
  return "--summary " + prefix + "s.txt --objects " + prefix + "o.txt --csv " + prefix + "o.csv --profile " + prefix +
         "p.csv --manifest " + prefix + "m.json --images-csv " + prefix + "i.csv ";
}

// "123.4567" as 1234567.
int64_t units(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c != '.') digits += c;
  return std::atoll(digits.c_str());
}

}  // namespace

// Every output of --jobs 4 equals that of --jobs 1 byte for byte, and runs
// over parts of the list merge into the files of the whole list.
TEST_F(Outputs, SeveralJobsAndMergedPartsGiveTheBytesOfOneRun) {
  const std::string missing = shellQuote(dir.file("missing.tif")) + " ";
  ASSERT_EQ(batch(analysis + outputsOf("one-") + "--overlay one --jobs 1 " + sampleList() + missing).status, 1);
  ASSERT_EQ(batch(analysis + outputsOf("four-") + "--overlay four --jobs 4 " + sampleList() + missing).status, 1);
  for (const char* kind : {"s.txt", "o.txt", "o.csv", "p.csv", "m.json", "i.csv"})
    EXPECT_EQ(file(std::string("four-") + kind), file(std::string("one-") + kind)) << kind;
  for (const char* name : {"roots-bilevel", "roots-grey8", "roots-strips"}) {
    const std::string png = std::string("/") + name + "-overlay.png";
    EXPECT_FALSE(file("one" + png).empty()) << name;
    EXPECT_EQ(file("four" + png), file("one" + png)) << name;
  }
  // parts: the first two images, the rest (with the missing file)
  const std::string first = shellQuote(samples + "roots-bilevel.tif") + " " + shellQuote(samples + "roots-grey4.tif");
  const std::string rest = shellQuote(samples + "roots-grey8.tif") + " " + shellQuote(samples + "roots-mm.tif") + " " +
                           shellQuote(samples + "roots-strips.tif") + " " + missing;
  ASSERT_EQ(batch(analysis + outputsOf("a-") + "--part 1/2 --jobs 2 " + first).status, 0);
  ASSERT_EQ(batch(analysis + outputsOf("b-") + "--part 2/2 --jobs 1 " + rest).status, 1);
  for (const char* kind : {"s.txt", "o.txt", "o.csv", "p.csv", "m.json", "i.csv"}) {
    SCOPED_TRACE(kind);
    Ran r = merge(std::string("all-") + kind + " a-" + kind + " b-" + kind);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file(std::string("all-") + kind), file(std::string("one-") + kind));
  }
}

// A region of interest with a rectangle excluded from it: --jobs 3 and two
// parts merged give the bytes of one run, and the region is in every output.
TEST_F(Outputs, ARegionGivesTheBytesOfOneRunWithJobsAndParts) {
  const std::string region = "--roi 20px,10px,300px,250px,glass --exclude 0px,0px,60px,60px ";
  ASSERT_EQ(batch(analysis + region + outputsOf("one-") + "--jobs 1 " + sampleList()).status, 0);
  ASSERT_EQ(batch(analysis + region + outputsOf("three-") + "--jobs 3 " + sampleList()).status, 0);
  const std::string first = shellQuote(samples + "roots-bilevel.tif") + " " + shellQuote(samples + "roots-grey4.tif");
  const std::string rest = shellQuote(samples + "roots-grey8.tif") + " " + shellQuote(samples + "roots-mm.tif") + " " +
                           shellQuote(samples + "roots-strips.tif");
  ASSERT_EQ(batch(analysis + region + outputsOf("a-") + "--part 1/2 --jobs 2 " + first).status, 0);
  ASSERT_EQ(batch(analysis + region + outputsOf("b-") + "--part 2/2 " + rest).status, 0);
  for (const char* kind : {"s.txt", "o.txt", "o.csv", "p.csv", "m.json", "i.csv"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(file(std::string("three-") + kind), file(std::string("one-") + kind));
    Ran r = merge(std::string("all-") + kind + " a-" + kind + " b-" + kind);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file(std::string("all-") + kind), file(std::string("one-") + kind));
  }
  for (const char* kind : {"o.csv", "p.csv"})
    EXPECT_NE(file(std::string("one-") + kind).find("roots-grey8.tif [glass]," + samples + "roots-grey8.tif,glass,1,"),
              std::string::npos)
        << kind;
  EXPECT_NE(file("one-m.json").find("\"roi\":{\"name\":\"glass\",\"left\":20,\"top\":10,\"width\":300,\"height\":250},"
                                    "\"excluded\":1"),
            std::string::npos);
}

// Only the honest parts of one run merge: every text part ends with its
// closing line and every manifest part with its "part", and what does not
// fit them is refused with no file made.
TEST_F(Outputs, MergeRefusesPartsThatDoNotMakeOneRun) {
  const std::string image = shellQuote(samples + "roots-grey8.tif");
  const std::string two = image + " " + shellQuote(samples + "roots-strips.tif");
  ASSERT_EQ(batch(analysis + outputsOf("a-") + "--part 1/2 " + two).status, 0);
  ASSERT_EQ(batch(analysis + outputsOf("b-") + "--part 2/2 " + image).status, 0);
  ASSERT_EQ(batch(analysis + "--min-ratio 1 " + outputsOf("c-") + "--part 2/2 " + image).status, 0);
  ASSERT_EQ(batch(analysis + "--no-slope --part 2/2 --objects d-o.txt " + image).status, 0);
  ASSERT_EQ(batch(analysis + outputsOf("w-") + image).status, 0);  // a whole run
  const std::string objects = file("a-o.txt");
  // the per-object file cut after its first image, at a line end
  const std::size_t second = objects.find("roots-strips.tif:");
  fixtures::writeFile(dir.file("cut.txt"), objects.substr(0, second) + objects.substr(objects.rfind("#filum-batch")));
  fixtures::writeFile(dir.file("extra.txt"), file("b-s.txt") + "roots-old.tif:     4    18.9780\r\n");
  fixtures::writeFile(dir.file("unended.txt"), file("a-s.txt") + "roots-cut.tif:  3 ");
  fixtures::writeFile(dir.file("appended.txt"), "roots-old.tif:     4    18.9780\r\n");
  const std::string manifest = file("b-m.json");
  fixtures::writeFile(dir.file("stopped.json"), manifest.substr(0, manifest.find("\n  ],")) +
                                                    "\n  ],\n  \"incomplete\": \"the run stopped before its last "
                                                    "image: the images above are those done\"\n}\n");
  fixtures::writeFile(dir.file("deep.json"), std::string(100000, '{'));
  std::string nested = manifest;
  nested.insert(nested.find("\n    {") + 5, "\"x\":" + std::string(50000, '[') + std::string(50000, ']') + ",");
  fixtures::writeFile(dir.file("nested.json"), nested);
  writeChangedParts();
  ASSERT_EQ(fixtures::run("mkfifo " + shellQuote(dir.file("fifo.txt"))), 0);
  struct MergeCase {
    const char* id;
    const char* args;
    const char* says;
  };
  const MergeCase cases[] = {
      {"other-settings", "x.txt a-s.txt c-s.txt", "c-s.txt is a part of another run than a-s.txt"},
      {"other-settings-manifest", "x.json a-m.json c-m.json", "c-m.json differs from a-m.json in its head"},
      {"twice", "x.txt a-s.txt a-s.txt", "a-s.txt is part 1, given as part 2: a part twice, or the parts out of order"},
      {"order", "x.txt b-s.txt a-s.txt", "b-s.txt is part 2, not the first"},
      {"order-manifest", "x.json b-m.json a-m.json", "b-m.json is part 2, not the first"},
      {"missing-part", "x.txt a-s.txt", "a-s.txt is part 1 of 2, but 1 parts were given"},
      {"edited", "x.txt a-s.txt edited.txt", "edited.txt holds other bytes than its run wrote"},
      {"image-count", "x.txt a-s.txt counted.txt", "counted.txt holds other bytes than its run wrote"},
      {"copied-closing-line", "x.txt a-s.txt copied.txt", "copied.txt holds other bytes than its run wrote"},
      {"edited-profile", "x.csv a-p.csv edited.csv", "edited.csv holds other bytes than its run wrote"},
      {"edited-manifest", "x.json a-m.json edited.json", "edited.json holds other bytes than its run wrote"},
      {"cut-image", "x.txt cut.txt b-o.txt", "cut.txt holds"},
      {"text-after", "x.txt a-s.txt extra.txt", "extra.txt has no closing line of a part"},
      {"unended", "x.txt unended.txt b-s.txt", "unended.txt ends in the middle of a line"},
      {"whole-run", "x.txt w-s.txt", "w-s.txt has no closing line of a part"},
      {"whole-run-manifest", "x.json w-m.json", "w-m.json is the manifest of a whole run"},
      {"stopped-manifest", "x.json a-m.json stopped.json", "stopped.json is the manifest of a run that did not finish"},
      {"deep-manifest", "x.json deep.json", "deep.json is not a manifest"},
      {"nested-image", "x.json a-m.json nested.json", "nested.json holds"},
      {"other-columns", "x.txt a-o.txt d-o.txt", "d-o.txt has another header than a-o.txt"},
      {"other-kind", "x.txt a-s.txt b-o.csv", "b-o.csv has another header than a-s.txt"},
      {"no-header", "x.txt appended.txt", "appended.txt does not start with a header line"},
      {"fifo", "x.txt a-s.txt fifo.txt", "cannot read fifo.txt: not a regular file"},
      {"device", "x.txt a-s.txt /dev/zero", "cannot read /dev/zero: not a regular file"},
      {"missing", "x.txt a-s.txt nothing.txt", "cannot read nothing.txt: No such file or directory"},
      {"exists", "a-s.txt a-s.txt b-s.txt", "a-s.txt exists already; not overwritten"},
      {"no-parts", "x.txt", "--merge needs the merged file and at least one part"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.id);
    Ran r = merge(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(fixtures::run("ls " + shellQuote(dir.path.string()) + " | grep -q '^x\\.'"), 0) << "a file was left";
  }
  // the honest parts merge, and a part's outputs must be new files
  EXPECT_EQ(merge("x.txt a-s.txt b-s.txt").status, 0);
  // a name near the longest a directory takes: the temporary name beside it fits too
  const std::string longest(250, 'm');
  Ran named = merge(longest + " a-s.txt b-s.txt");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(file(longest), file("x.txt"));
  Ran again = batch(analysis + "--part 1/2 --summary a-s.txt " + image);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("--summary a-s.txt exists: the outputs of a part (--part) are new files"), std::string::npos)
      << again.err;
}

// The per-image table: one row per image, analysed or not, that Python's
// csv module reads into the columns of its header, with the manifest's
// totals and outcomes.
TEST_F(Outputs, ImagesTableHasARowPerImage) {
  const std::string images = sampleList() + shellQuote(dir.file("missing.tif")) + " " +
                             shellQuote(FILUM_SOURCE_DIR "/tests/fixtures/tiff/rgb.tif");
  ASSERT_EQ(batch(analysis + "--manifest m.json --images-csv i.csv " + images).status, 1);
  const std::string check = R"PY(
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='')))
images = json.load(open(sys.argv[2]))['images']
assert len(rows) == len(images) == 7, len(rows)
for row, image in zip(rows, images):
    assert None not in row and None not in row.values(), row
    assert row['path'] == image['path'] and row['outcome'] == image['outcome'], row
    totals = image.get('totals')
    if totals:
        assert int(row['objects']) == totals['objects'] and float(row['length']) == totals['length'], row
        assert int(row['ignoredObjects']) == totals['ignoredObjects'], row
    else:
        assert row['objects'] == '' and row['reason'] != '', row
print('ok')
)PY";
  fixtures::writeFile(dir.file("check.py"), check);
  EXPECT_EQ(fixtures::run("cd " + shellQuote(dir.path.string()) + " && python3 check.py i.csv m.json > py.txt 2>&1"), 0)
      << file("py.txt");
}

// The bands of each image add up to the summary's area and length to the
// last printed digit, on the benchmark's generated images and the samples.
TEST_F(Outputs, ProfileBandsAddUpToTheSummary) {
  ASSERT_EQ(fixtures::run("/usr/bin/python3 " FILUM_SOURCE_DIR "/bench/make-images.py " + shellQuote(dir.file("bench")) +
                          " --sizes=small > /dev/null"),
            0);
  const std::string images = sampleList() + shellQuote(dir.file("bench/small-8bit.tif")) + " " +
                             shellQuote(dir.file("bench/small-1bit.tif"));
  for (const char* band : {"", "--band 2.5 "}) {  // 2.5 cm, or 2.5 rows for a pixel image
    SCOPED_TRACE(band);
    fixtures::run("rm -f " + shellQuote(dir.file("s.txt")) + " " + shellQuote(dir.file("p.csv")));
    ASSERT_EQ(batch(analysis + band + "--op close --summary s.txt --profile p.csv " + images).status, 0);
    std::map<std::string, std::pair<int64_t, int64_t>> bands;  // image -> area, length
    std::vector<std::string> rows = fixtures::lines(file("p.csv"));
    ASSERT_GT(rows.size(), 8u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      std::vector<std::string> f;
      std::string field;
      for (char c : rows[i] + ",") {
        if (c == ',') f.push_back(field), field.clear();
        else field += c;
      }
      ASSERT_EQ(f.size(), 10u) << rows[i];
      bands[f[0]].first += units(f[8]);
      bands[f[0]].second += units(f[9]);
    }
    std::vector<std::string> summary = fixtures::lines(file("s.txt"));
    ASSERT_EQ(summary.size(), 8u);
    for (std::size_t i = 1; i < summary.size(); ++i) {
      char name[256];
      int count = 0;
      char perimeter[32], area[32], length[32];
      ASSERT_EQ(std::sscanf(summary[i].c_str(), "%255[^:]: %d %31s %31s %31s", name, &count, perimeter, area, length), 5);
      SCOPED_TRACE(name);
      EXPECT_GT(bands.count(name), 0u);
      EXPECT_EQ(bands[name].first, units(area));
      EXPECT_EQ(bands[name].second, units(length));
    }
  }
}

// The manifest: each file's SHA-256 as sha256sum gives it, what became of
// it, the thresholds applied and the totals; and the recorded command line
// run again on the recorded paths gives the same summary.
TEST_F(Outputs, ManifestRecordsEveryImageAndRerunsTheSame) {
  const std::string fixturesDir = FILUM_SOURCE_DIR "/tests/fixtures/tiff/";
  // a file cut short: the binary TIFF of a sample (its header comes before
  // its rows) without the second half of its rows
  ASSERT_EQ(batch(analysis + "--tiff bin.tif " + shellQuote(samples + "roots-grey8.tif")).status, 0);
  const std::string binary = file("bin.tif");
  fixtures::writeFile(dir.file("cut.tif"), binary.substr(0, binary.size() / 2));
  const std::string images = shellQuote(samples + "roots-grey4.tif") + " " + shellQuote(fixturesDir + "rgb.tif") + " " +
                             shellQuote(dir.file("cut.tif")) + " " + shellQuote(dir.file("missing.tif")) + " " +
                             shellQuote(fixturesDir + "lzw.tif");
  ASSERT_EQ(batch(analysis + "--min-area 0.001 --summary s.txt --manifest m.json " + images).status, 1);
  nlohmann::json m = nlohmann::json::parse(file("m.json"), nullptr, false);
  ASSERT_FALSE(m.is_discarded()) << file("m.json");
  EXPECT_EQ(m["commandLine"], nlohmann::json({"filum-batch", "--settings", "t.vok", "--min-area", "0.001"}));
  EXPECT_EQ(m["settings"]["minObjectArea"], 0.001);
  ASSERT_EQ(m["images"].size(), 5u);
  const nlohmann::json& grey4 = m["images"][0];
  EXPECT_EQ(grey4["outcome"], "analysed");
  EXPECT_EQ(grey4["upperThreshold"], 10);  // 140 is beyond a 4-bit scale
  EXPECT_EQ(grey4["reader"], "strips");
  EXPECT_EQ(m["images"][1]["outcome"], "refused");
  EXPECT_EQ(m["images"][1]["reason"].get<std::string>().rfind("not analysed: a colour image", 0), 0u);
  EXPECT_TRUE(m["images"][1]["sha256"].is_null());
  EXPECT_EQ(m["images"][2]["outcome"], "cut");
  EXPECT_EQ(m["images"][2]["reason"], "the file ends after 148 of 300 rows");
  EXPECT_TRUE(m["images"][2].contains("totals"));
  EXPECT_EQ(m["images"][3]["outcome"], "failed");
  EXPECT_TRUE(m["images"][3]["size"].is_null());
  EXPECT_EQ(m["images"][4]["reader"], "libtiff");  // compressed
  for (int i : {0, 2, 4}) {
    const std::string path = m["images"][i]["path"];
    fixtures::run("sha256sum " + shellQuote(path) + " | cut -c1-64 > " + shellQuote(dir.file("sum.txt")));
    EXPECT_EQ(m["images"][i]["sha256"].get<std::string>() + "\n", file("sum.txt")) << path;
    EXPECT_EQ(m["images"][i]["size"], std::filesystem::file_size(path));
  }
  std::string again;
  for (const auto& argument : m["commandLine"]) again += shellQuote(argument.get<std::string>()) + " ";
  for (const auto& image : m["images"]) again += shellQuote(image["path"].get<std::string>()) + " ";
  again = again.substr(again.find(' ') + 1);  // the program's name
  ASSERT_EQ(batch(again + "--summary again.txt").status, 1);
  EXPECT_EQ(file("again.txt"), file("s.txt"));
  // a manifest records one run
  Ran r = batch(analysis + "--manifest m.json " + images);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("manifest m.json exists already"), std::string::npos) << r.err;
}

// An output that cannot be written stops with its name and the system's
// reason; the image's other outputs are all there.
TEST_F(Outputs, AnOutputThatCannotBeWrittenStopsAloneAndSaysWhy) {
  const std::string image = shellQuote(samples + "roots-grey8.tif");
  ASSERT_EQ(batch(analysis + "--summary ref.txt " + image).status, 0);
  Ran r = batch(analysis + "--summary s.txt --profile /dev/full --overlay pics " + image);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write profile /dev/full: No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(file("s.txt"), file("ref.txt"));
  EXPECT_FALSE(file("pics/roots-grey8-overlay.png").empty());
  // the picture exists now and is never overwritten: as for a TIFF, the
  // image is not analysed
  r = batch(analysis + "--summary s2.txt --overlay pics " + image);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("overlay pics/roots-grey8-overlay.png exists already and is never overwritten; not analysed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(file("s2.txt"), file("ref.txt").substr(0, file("ref.txt").find('\n') + 1));
  fixtures::writeFile(dir.file("plain"), "x");
  struct UsageCase {
    const char* args;
    const char* says;
  };
  const UsageCase cases[] = {
      {"--overlay plain", "--overlay plain: not a directory"},
      {"--profile pics", "output file pics is a directory"},
      {"--manifest pics", "output file pics is a directory"},
      {"--band 0", "--band: '0' is not a height above 0"},
      {"--overlay-size 0", "--overlay-size: '0'"},
      {"--overlay-size 65535", "--overlay-size: '65535' is not a number of pixels from 1 to 4096"},
      {"--quiet --merge x.txt", "--merge stands first and alone"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args);
    r = batch(analysis + c.args + " " + image);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // a band below one row: the image is analysed, only its profile is missing
  r = batch(analysis + "--summary s3.txt --profile p.csv --band 0.001 " + image);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a band of 0.001 cm is less than one row high"), std::string::npos) << r.err;
  EXPECT_EQ(file("s3.txt"), file("ref.txt"));
}

// A disk that fills in the middle of the run (here an 8 KiB limit on the
// size of every file, with SIGXFSZ ignored so that writes fail with EFBIG):
// the profile ends after its last whole image, and the manifest is still a
// JSON document, of the images it holds, that says it is incomplete.
TEST_F(Outputs, AFullDiskLeavesTheProfileWholeAndTheManifestValid) {
  std::string images;
  for (int i = 0; i < 12; ++i) images += shellQuote(samples + "roots-grey8.tif") + " ";
  const std::string d = dir.path.string();
  const int status = fixtures::run("cd " + shellQuote(d) + " && bash -c " +
                                   shellQuote("trap '' XFSZ; ulimit -f 8; " + shellQuote(program) +
                                              " --quiet --jobs 1 " + analysis +
                                              "--summary s.txt --profile p.csv --manifest m.json --band 0.05 " +
                                              images + " > out.txt 2> err.txt"));
  EXPECT_EQ(status, 1);
  const std::string err = file("err.txt");
  EXPECT_NE(err.find("cannot write profile p.csv: File too large; it stops here (after its last whole image)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("cannot write manifest m.json: File too large; it stops here (closed as incomplete)"),
            std::string::npos)
      << err;
  // the profile: its header and whole images of rows
  ASSERT_EQ(batch(analysis + "--profile one.csv --band 0.05 " + shellQuote(samples + "roots-grey8.tif")).status, 0);
  const std::string one = file("one.csv"), profile = file("p.csv");
  const std::size_t header = one.find('\n') + 1, rows = one.size() - header;
  ASSERT_GE(profile.size(), one.size());
  EXPECT_EQ((profile.size() - header) % rows, 0u) << profile.size();
  nlohmann::json m = nlohmann::json::parse(file("m.json"), nullptr, false);
  ASSERT_FALSE(m.is_discarded()) << file("m.json");
  EXPECT_TRUE(m.contains("incomplete"));
  EXPECT_GE(m["images"].size(), 1u);
  EXPECT_LT(m["images"].size(), 12u);
  // the summary file stayed within the limit: every image is in it
  const std::string summary = file("s.txt");
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 13);
  // a disk full at the manifest's first byte, or within its head: no
  // empty or headless manifest is left, and the run says so
  for (const char* limit : {"0", "100"}) {  // bytes
    SCOPED_TRACE(limit);
    fixtures::run("rm -f " + shellQuote(dir.file("first.json")));
    // the messages and the status pass through a pipe, beyond the limit
    ASSERT_EQ(fixtures::run("cd " + shellQuote(d) + " && bash -c " +
                            shellQuote(std::string("prlimit --fsize=") + limit + " " + shellQuote(program) + " --quiet " +
                                       analysis + "--jobs 1 --manifest first.json " + images +
                                       " 2>&1 > /dev/null; echo status $?") +
                            " | cat > err.txt"),
              0);
    const std::string said = file("err.txt");
    EXPECT_NE(said.find("cannot write manifest first.json: File too large; it stops here (removed: it held nothing "
                        "whole)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("status 1\n"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.file("first.json")));
  }
}

// Settings from the program's own settings file are part of the recorded
// run: the command names that file, and its digest says whether it still
// holds them, so the command gives the same numbers wherever it runs.
TEST_F(Outputs, ManifestCommandNamesTheSettingsFileItUsed) {
  const std::string own = dir.file("xdg/filum/config.vok");
  ASSERT_EQ(fixtures::run("mkdir -p " + shellQuote(dir.file("xdg/filum"))), 0);
  // the raw bytes, no filters, thresholds 140 and 0
  fixtures::writeFile(own, std::string("\x00\x00\x00\x01\x01\x00\x03\x00", 8) + "\r\n   0.00000\r\n   0.00000\r\n140\r\n0\r\n");
  const std::string image = shellQuote(samples + "roots-grey8.tif");
  ASSERT_EQ(batch("--summary s.txt --manifest m.json " + image).status, 0);
  nlohmann::json m = nlohmann::json::parse(file("m.json"), nullptr, false);
  ASSERT_FALSE(m.is_discarded());
  EXPECT_EQ(m["commandLine"], nlohmann::json({"filum-batch", "--settings", own}));
  fixtures::run("sha256sum " + shellQuote(own) + " | cut -c1-64 > " + shellQuote(dir.file("sum.txt")));
  EXPECT_EQ(m["settings"]["settingsDigest"].get<std::string>() + "\n", file("sum.txt"));
  // run again from the record, from elsewhere, where the user's own settings are others
  std::string again;
  for (const auto& argument : m["commandLine"]) again += shellQuote(argument.get<std::string>()) + " ";
  again = again.substr(again.find(' ') + 1);
  ASSERT_EQ(fixtures::run("cd / && XDG_CONFIG_HOME=/nonexistent " + shellQuote(program) + " --quiet " + again +
                          "--summary " + shellQuote(dir.file("again.txt")) + " " + image + " > /dev/null"), 0);
  EXPECT_EQ(file("again.txt"), file("s.txt"));
  // without a settings file anywhere the record says so
  ASSERT_EQ(fixtures::run("rm " + shellQuote(own)), 0);
  ASSERT_EQ(batch("--lower 0 --upper 140 --manifest none.json " + image).status, 0);
  nlohmann::json none = nlohmann::json::parse(file("none.json"), nullptr, false);
  EXPECT_EQ(none["commandLine"], nlohmann::json({"filum-batch", "--settings", "/dev/null", "--lower", "0", "--upper", "140"}));
  EXPECT_TRUE(none["settings"]["settingsDigest"].is_null());
}
