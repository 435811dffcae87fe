// The two failure policies of an output file on a full disk (/dev/full):
// stopping the run with the run-time error, or stopping that output alone
// with a message while its later writes do nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "report/outputfile.h"

TEST(OutputFile, StopsAloneOnAFullDisk) {
  OutputFile f;
  f.file = std::fopen("/dev/full", "wb");
  ASSERT_NE(nullptr, f.file);
  f.what = "profile /dev/full";
  f.onFailure = failureStopsOutput;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeOutput(f, "band,area\r\n"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.stopped);
  EXPECT_NE(std::string::npos, said.find("cannot write profile /dev/full")) << said;
  EXPECT_NE(std::string::npos, said.find("the other outputs go on")) << said;
  // the file is released; later writes do nothing and say nothing more
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeOutput(f, "more\r\n"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // an output that is not wanted takes every write
  OutputFile none;
  EXPECT_TRUE(writeOutput(none, "text"));
}

TEST(OutputFileDeathTest, StopsTheRunOnAFullDisk) {
  EXPECT_EXIT(
      {
        OutputFile f;
        f.file = std::fopen("/dev/full", "wb");
        f.what = "summary file /dev/full";
        f.onFailure = failureStopsRun;
        // a buffered write fails when it reaches the device
        for (int k = 0; k < 10000; ++k) writeOutput(f, std::string(100, 'x'));
        std::fflush(f.file);
      },
      ::testing::ExitedWithCode(28), "Runtime error 28");
}
