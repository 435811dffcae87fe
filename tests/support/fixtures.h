// Test fixtures shared by the tests of every folder: bitmaps
// written as text, turned into TIFF files by netpbm (an independent writer),
// temporary directories, whole-file reads and shell runs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fixtures {

// A fresh, empty directory under the system's temporary directory, removed
// with its contents when the object goes.
// Only the process that made it removes it: a death test's child ends with
// std::exit, which runs static destructors, and must not take the parent's
// directory with it.
struct TempDir {
  std::filesystem::path path;
  pid_t owner = getpid();
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    do {
      path = std::filesystem::temp_directory_path() / ("filum-test-" + std::to_string(random() % 100000000000ull));
    } while (std::filesystem::exists(path));
    std::filesystem::create_directories(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string shellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs a shell command; the exit status.
inline int run(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system gives the wait status: the exit code is its second byte
  return status == -1 ? -1 : (status >> 8) & 0xFF;
}

// A bilevel image as text rows, '#' an object (black) pixel, anything else
// background, written by netpbm's pnmtotiff. False when the tool failed.
inline bool writeBitmapTiff(const std::string& path, const std::vector<std::string>& rows) {
  std::string pbm = "P1\n" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                    std::to_string(rows.size()) + "\n";
  for (const std::string& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) pbm += row[i] == '#' ? (i ? " 1" : "1") : (i ? " 0" : "0");
    pbm += "\n";
  }
  std::string source = path + ".pbm";
  writeFile(source, pbm);
  int status = run("pnmtotiff " + shellQuote(source) + " > " + shellQuote(path) + " 2>/dev/null");
  std::filesystem::remove(source);
  return status == 0;
}

// An 8-bit grey image (values 0 to 255, row by row), written by pnmtotiff.
inline bool writeGreyTiff(const std::string& path, const std::vector<std::vector<int>>& rows) {
  std::string pgm = "P2\n" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                    std::to_string(rows.size()) + "\n255\n";
  for (const auto& row : rows) {
    for (int v : row) pgm += std::to_string(v) + " ";
    pgm += "\n";
  }
  std::string source = path + ".pgm";
  writeFile(source, pgm);
  int status = run("pnmtotiff " + shellQuote(source) + " > " + shellQuote(path) + " 2>/dev/null");
  std::filesystem::remove(source);
  return status == 0;
}

// The lines of a text (CR LF or LF ended), without their ends.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) result.push_back(line);
  return result;
}

// The words of a text, split at spaces.
inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

}  // namespace fixtures
