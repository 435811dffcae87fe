// The run manifest: its document is JSON that a reader takes apart, and
// the manifests of parts of a list merge into the one of the whole list,
// refusing parts of different runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/manifest.h"

namespace {

// The thresholds stand both in the arguments and in the settings, so a change to one needs the
// same change in the other.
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
  // A refused image returns before the hash, reader and totals are set; the merge test relies on
  // this when it expects a null sha256.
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

// The separator depends on the index, so the first image can be told from later ones; with no
// images the text is just head and tail.
std::string document(const ManifestRun& run, const std::vector<ManifestImage>& images) {
  std::string text = manifestHead(run);
  for (std::size_t i = 0; i < images.size(); ++i) text += manifestSeparator(i) + manifestImageLine(images[i]);
  return text + manifestTail();
}

}  // namespace

TEST(Manifest, DocumentsMergeIntoTheDocumentOfTheWholeList) {
  const ManifestRun run = someRun();
  // Neither may reach the text raw: the quote would end the JSON string early, and 0xff is not
  // valid UTF-8, so the parse below would fail.
  const ManifestImage a = someImage("scans/a\"\xff.tif", manifestAnalysed);  // a quote and a stray byte
  const ManifestImage b = someImage("b.tif", manifestRefused);
  const ManifestImage c = someImage("c.tif", manifestCut);
  const std::string whole = document(run, {a, b, c});
  // With exceptions off, a syntax error gives a discarded value, so the assertion can print the
  // text.
  nlohmann::json parsed = nlohmann::json::parse(whole, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << whole;
  EXPECT_EQ(parsed["version"], "1.2.3");
  EXPECT_EQ(parsed["commandLine"][4], "140");
  EXPECT_EQ(parsed["settings"]["upperThreshold"], 140);
  ASSERT_EQ(parsed["images"].size(), 3u);
  // Compared exactly: 0.1 + 0.2 is 0.30000000000000004, so a writer that rounds to fewer digits
  // fails here.
  EXPECT_EQ(parsed["images"][0]["totals"]["length"].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(parsed["images"][1]["outcome"], "refused");
  EXPECT_TRUE(parsed["images"][1]["sha256"].is_null());
  EXPECT_EQ(parsed["images"][2]["outcome"], "cut");

  std::string merged, error;
  // b is image 0 of its part but image 1 of the whole, so the merge has to separate the images
  // anew to match byte for byte.
  ASSERT_TRUE(mergeManifests({document(run, {a}), document(run, {b, c})}, &merged, &error)) << error;
  EXPECT_EQ(merged, whole);
  // A part without images adds nothing, and the text left in merged by the first call must be
  // replaced, not extended.
  ASSERT_TRUE(mergeManifests({document(run, {}), whole}, &merged, &error)) << error;
  EXPECT_EQ(merged, whole);
}

TEST(Manifest, MergeRefusesWhatIsNotPartOfOneRun) {
  const ManifestRun run = someRun();
  ManifestRun other = someRun();
  // One differing setting is enough; the part made from this run has no images, so only its head
  // can give it away.
  other.settings.minObjectArea = 0.5;
  const std::string part = document(run, {someImage("a.tif", manifestAnalysed)});
  struct MergeCase {
    const char* id;
    std::vector<std::string> texts;
    const char* error;
  };
  const MergeCase cases[] = {
      {"other-settings", {part, document(other, {})}, "manifest 1 differs from manifest 0 in its \"settings\""},
      {"not-json", {part, "{\"images\": ["}, "manifest 1 is not JSON"},
      {"not-ours", {"{\"images\": []}"}, "manifest 0 has no \"program\""},
      {"none", {}, "no manifest to merge"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::string merged, error;
    EXPECT_FALSE(mergeManifests(c.texts, &merged, &error));
    // rfind from position 0 matches only at the start, so the message may go on after the expected
    // words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}
