// filum-batch stopped by a signal in the middle of a large image: no worker
// is left, the binary TIFFs of the images not delivered are gone, and every
// text output holds exactly what a run over the images before it writes, so
// that the next run appends after whole records (the manifest, a document
// of one run, gets its end). The large image is a
// sparse file (2 gigapixels of background after a row of dots), so its
// analysis with a binary TIFF lasts seconds while the test lasts far less: the signal is sent
// as soon as the files show the image under way. Waits have a generous
// limit (60 s) against hangs; nothing is timed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "image/tiffwriter.h"
#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::shellQuote;

namespace {

const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";
constexpr uint32_t bigWidth = 32000, bigHeight = 65535, bigRowBytes = bigWidth / 8;

// The large image: 240 one-pixel dots on its first row (the object stack
// holds 4096), then background.
void writeBigImage(const std::string& path) {
  uint8_t header[186];
  buildTiffHeader(header, bigWidth, bigHeight, 1.0, 1.0, false);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes += std::string(60, '\xAA');  // a 1 bit is black: pixels 1, 3, 5, ...
  fixtures::writeFile(path, bytes);
  std::filesystem::resize_file(path, sizeof header + uint64_t(bigRowBytes) * bigHeight);  // a hole, no disk
}

uint64_t sizeOf(const std::string& path) {
  std::error_code none;
  uint64_t size = std::filesystem::file_size(path, none);
  return none ? 0 : size;
}

bool waitFor(const std::function<bool()>& ready) {
  for (int k = 0; k < 30000; ++k) {  // 60 s
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Starts `sh -c 'exec filum-batch ARGS'` in dir, in a process group of its
// own, with the stop signals at their defaults whatever the test runner set.
pid_t startBatch(const std::string& dir, const std::string& args) {
  const std::string command = "cd " + shellQuote(dir) + " && mkdir tmp && XDG_CONFIG_HOME=" + shellQuote(dir + "/xdg") +
                              " TMPDIR=" + shellQuote(dir + "/tmp") + " exec " + shellQuote(program) + " " + args;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// The wait status of pid; SIGKILL to its group after 60 s.
int waitForExit(pid_t pid) {
  int status = 0;
  bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "filum-batch did not end";
  }
  return status;
}

const char* const textOutputs[] = {"s.txt", "o.txt", "r.csv", "out.txt"};

TEST(Interrupt, StopSignalsLeaveWholeImagesAndNoWorker) {
  struct Case {
    int signal;
    const char* jobs;
    bool toGroup;  // to the whole process group, as a terminal sends Ctrl-C
  };
  const Case cases[] = {{SIGTERM, "1", false}, {SIGINT, "4", true}, {SIGHUP, "2", false}, {SIGTERM, "4", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + ", --jobs " + c.jobs);
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("a.tif"), {"#....", "..#..", "....#"}));
    ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("b.tif"), {"##...", "....#", "....#"}));
    ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("c.tif"), {".#...", ".#...", ".###."}));
    writeBigImage(dir.file("big.tif"));
    const std::string settings = "--settings /dev/null --lower 0 --upper 140 --min-area 0 --min-ratio 0 --quiet ";
    const std::string outputs = "--summary s.txt --objects o.txt --csv r.csv --tiff bin ";

    pid_t pid = startBatch(dir.path.string(), settings + outputs + "--manifest m.json --report rep --jobs " + c.jobs +
                                                  " a.tif b.tif big.tif c.tif > out.txt 2> err.txt");
    // the large image is under way: its TIFF has rows past the dots, and
    // with several jobs the two before it are delivered and the one after
    // it is finished, waiting for its turn
    const bool oneJob = std::string(c.jobs) == "1";
    const std::string bigTiff = dir.file("bin/big-binary.tif"), lastTiff = dir.file("bin/c-binary.tif");
    bool underWay = waitFor([&] {
      if (sizeOf(bigTiff) < 186 + 1000 * bigRowBytes) return false;
      return oneJob || (fixtures::lines(readFile(dir.file("s.txt"))).size() == 3 && sizeOf(lastTiff) == 186 + 3);
    });
    EXPECT_TRUE(underWay);
    kill(c.toGroup ? -pid : pid, c.signal);
    int status = waitForExit(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // no worker outlived it: its process group is empty
    EXPECT_EQ(kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(readFile(dir.file("err.txt")),
              std::string("filum-batch: stopped by ") + (c.signal == SIGTERM ? "SIGTERM" : c.signal == SIGINT ? "SIGINT" : "SIGHUP") +
                  "; every output ends after its last whole image\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("bin/a-binary.tif")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("bin/b-binary.tif")));
    EXPECT_FALSE(std::filesystem::exists(bigTiff));
    EXPECT_FALSE(std::filesystem::exists(lastTiff));  // finished, but never delivered
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));  // the workers' channels had no names
    // the manifest is a whole document of the images delivered
    nlohmann::json manifest = nlohmann::json::parse(readFile(dir.file("m.json")), nullptr, false);
    ASSERT_FALSE(manifest.is_discarded()) << readFile(dir.file("m.json"));
    ASSERT_EQ(manifest["images"].size(), 2u);
    EXPECT_EQ(manifest["images"][1]["path"], "b.tif");
    // the report's page says that the run did not finish, and its data
    // holds the two images delivered and no end
    EXPECT_NE(readFile(dir.file("rep/index.html")).find("id=\"incomplete\""), std::string::npos);
    const std::vector<std::string> reportLines = fixtures::lines(readFile(dir.file("rep/report.jsonl")));
    ASSERT_EQ(reportLines.size(), 3u);
    EXPECT_NE(reportLines[2].find("\"path\":\"b.tif\""), std::string::npos);

    // every text output is what a run over the two delivered images writes
    // the images linked into ref/, so that their paths read the same
    fixtures::run("cd " + shellQuote(dir.path.string()) + " && mkdir ref && cd ref && ln -s ../a.tif ../b.tif ../c.tif . && " +
                  shellQuote(program) + " " + settings + outputs + "a.tif b.tif > out.txt 2>/dev/null");
    for (const char* name : textOutputs)
      EXPECT_EQ(readFile(dir.file(name)), readFile(dir.file(std::string("ref/") + name))) << name;

    // the next run appends after whole records: the files of the whole list
    fixtures::run("cd " + shellQuote(dir.path.string()) + " && " + shellQuote(program) + " " + settings + outputs +
                  "c.tif > out.txt 2>/dev/null && cd ref && " + shellQuote(program) + " " + settings + outputs +
                  "c.tif > out.txt 2>/dev/null");
    for (const char* name : {"s.txt", "o.txt", "r.csv"})
      EXPECT_EQ(readFile(dir.file(name)), readFile(dir.file(std::string("ref/") + name))) << name;
  }
}

// A worker killed in the middle of its image: the image fails, nothing of
// it reaches the outputs, its binary TIFF goes, and the run goes on.
TEST(Interrupt, AWorkerThatDiesFailsItsImageOnly) {
  fixtures::TempDir dir;
  ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file("a.tif"), {"#....", "..#..", "....#"}));
  writeBigImage(dir.file("big.tif"));
  const std::string settings = "--settings /dev/null --lower 0 --upper 140 --min-area 0 --min-ratio 0 --quiet ";
  const std::string outputs = "--summary s.txt --objects o.txt --csv r.csv --tiff bin ";
  pid_t pid = startBatch(dir.path.string(), settings + outputs + "--jobs 2 a.tif big.tif > out.txt 2> err.txt");
  const std::string bigTiff = dir.file("bin/big-binary.tif");
  // a is delivered and the one worker left runs the large image
  EXPECT_TRUE(waitFor([&] {
    return sizeOf(bigTiff) > 186 + 1000 * bigRowBytes && fixtures::lines(readFile(dir.file("s.txt"))).size() == 2;
  }));
  std::string workers = readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  ASSERT_EQ(fixtures::words(workers).size(), 1u) << workers;
  kill(std::stoi(workers), SIGKILL);
  int status = waitForExit(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(dir.file("err.txt")),
            "filum-batch: big.tif: analysis failed: the worker process was killed by signal 9 (Killed)\n");
  EXPECT_FALSE(std::filesystem::exists(bigTiff));
  fixtures::run("cd " + shellQuote(dir.path.string()) + " && mkdir ref && cd ref && ln -s ../a.tif . && " +
                shellQuote(program) + " " + settings + outputs + "a.tif > out.txt 2>/dev/null");
  for (const char* name : textOutputs)
    EXPECT_EQ(readFile(dir.file(name)), readFile(dir.file(std::string("ref/") + name))) << name;
}

}  // namespace
