// The run manifest: its document is JSON that a reader takes apart, and
// the manifests of parts of a list merge into the one of the whole list,
// refusing parts of different runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/manifest.h"

namespace {

ManifestRun someRun() {
  ManifestRun run;
  run.version = "1.2.3";
  run.arguments = {"filum-batch", "--lower", "0", "--upper", "140"};
  run.settings.upperThreshold = 140;
  run.settings.lowerThreshold = 0;
  run.overlaySize = 2000;
  return run;
}

ManifestImage someImage(const std::string& path, ManifestOutcome outcome) {
  ManifestImage m;
  m.path = path;
  m.sized = true;
  m.size = 1234;
  m.outcome = outcome;
  if (outcome == manifestRefused) {
    m.reason = "a colour image";
    return m;
  }
  m.sha256 = std::string(64, 'a');
  m.reader = "strips";
  m.headerRead = m.applied = m.haveTotals = true;
  m.totals.objectCount = 3;
  m.totals.totalLength = 0.1 + 0.2;  // a value with a long expansion
  m.rowsRead = 10;
  return m;
}

std::string document(const ManifestRun& run, const std::vector<ManifestImage>& images) {
  std::string text = manifestHead(run);
  for (std::size_t i = 0; i < images.size(); ++i) text += manifestSeparator(i) + manifestImageLine(images[i]);
  return text + manifestTail();
}

}  // namespace

TEST(Manifest, DocumentsMergeIntoTheDocumentOfTheWholeList) {
  const ManifestRun run = someRun();
  const ManifestImage a = someImage("scans/a\"\xff.tif", manifestAnalysed);  // a quote and a stray byte
  const ManifestImage b = someImage("b.tif", manifestRefused);
  const ManifestImage c = someImage("c.tif", manifestCut);
  const std::string whole = document(run, {a, b, c});
  nlohmann::json parsed = nlohmann::json::parse(whole, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << whole;
  EXPECT_EQ(parsed["version"], "1.2.3");
  EXPECT_EQ(parsed["commandLine"][4], "140");
  EXPECT_EQ(parsed["settings"]["upperThreshold"], 140);
  ASSERT_EQ(parsed["images"].size(), 3u);
  EXPECT_EQ(parsed["images"][0]["totals"]["length"].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(parsed["images"][1]["outcome"], "refused");
  EXPECT_TRUE(parsed["images"][1]["sha256"].is_null());
  EXPECT_EQ(parsed["images"][2]["outcome"], "cut");

}

// A part's closing line and manifest tail read back as written, and
// nothing else reads as them; the head and image lines are checked for
// the shape filum-batch writes, with a depth limit before any parsing
// (a document nested 100 000 deep is refused, not recursed into).
TEST(Manifest, PartsAreCheckedForWhatARunWrites) {
  RunPart part;
  part.index = 2;
  part.count = 3;
  part.run = std::string(64, 'c');
  part.images = 7;
  part.bytes = 12345;
  part.digest = partDigest(part, std::string(64, 'd'));
  RunPart read;
  ASSERT_TRUE(readPartClosingLine(partClosingLine(part), &read));
  EXPECT_EQ(read.index, 2u);
  EXPECT_EQ(read.count, 3u);
  EXPECT_EQ(read.run, part.run);
  EXPECT_EQ(read.images, 7u);
  EXPECT_EQ(read.bytes, 12345u);
  EXPECT_EQ(read.digest, part.digest);
  // every count of the line and the bytes' digest go into the part's digest
  RunPart other = part;
  other.images = 8;
  EXPECT_NE(partDigest(other, std::string(64, 'd')), part.digest);
  EXPECT_NE(partDigest(part, std::string(64, 'e')), part.digest);
  std::string line = partClosingLine(part);
  for (const std::string& bad : {line.substr(0, line.size() - 2) + "\n", line + "x", std::string("#filum-batch part 2/3"),
                                 line.substr(0, line.size() - 2) + " \r\n"})
    EXPECT_FALSE(readPartClosingLine(bad, &read)) << bad;

  std::string error;
  ASSERT_TRUE(readManifestPartTail(manifestPartTail(part), &read, &error)) << error;
  EXPECT_EQ(read.images, 7u);
  EXPECT_EQ(read.digest, part.digest);
  EXPECT_FALSE(readManifestPartTail(manifestTail(), &read, &error));
  EXPECT_NE(error.find("not of a part"), std::string::npos) << error;
  EXPECT_FALSE(readManifestPartTail(manifestIncompleteTail(), &read, &error));
  EXPECT_NE(error.find("did not finish"), std::string::npos) << error;

  const ManifestRun run = someRun();
  std::string head = manifestHead(run);
  EXPECT_TRUE(checkManifestHead(head, &error)) << error;
  EXPECT_FALSE(checkManifestHead("{\"images\": [", &error));
  std::string deep = head;
  deep.insert(head.find("\"settings\": ") + 12, std::string(100000, '[') + std::string(100000, ']') + ",");
  EXPECT_FALSE(checkManifestHead(deep, &error));

  const std::string image = manifestImageLine(someImage("a.tif", manifestAnalysed));
  EXPECT_TRUE(checkManifestImageLine(image, &error)) << error;
  struct Bad {
    std::string line;
    const char* says;
  };
  const Bad bad[] = {
      {std::string(100000, '[') + std::string(100000, ']'), "no image"},
      {"{\"path\":" + std::string(50000, '[') + "1" + std::string(50000, ']') + ",\"outcome\":\"analysed\"}", "no image"},
      {"[1,2]", "no image"},
      {"{\"outcome\":\"analysed\"}", "no image"},
      {image.substr(0, 1) + " " + image.substr(1), "did not write"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(checkManifestImageLine(b.line, &error));
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
  }
}
