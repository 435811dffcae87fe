// filum-batch --merge: the output files of runs over consecutive parts of a
// list (each run with --part K/N) become the file of one run over the whole
// list. A text output (the summary, per-object, CSV and profile files) is
// its header line, the lines of each image in order and the part's closing
// line, so the merge keeps the header once, joins the rest and leaves the
// closing lines out; a manifest is merged by its image lines, its head
// once and the tail of a whole run.
//
// What every part must be: a regular file, of one kind with the others, of
// one run (the same run digest and header), part K of N for K = 1 to N in
// that order, and whole (a text part holds exactly the bytes its closing
// line counts; a manifest part holds the images its tail counts, each line
// as filum-batch writes it). Parts are streamed, never held: memory stays a
// few buffers whatever their size. The merged file is new: nothing is
// overwritten, and a failed merge leaves no file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report/columns.h"
#include "report/manifest.h"
#include "report/profile.h"
#include "report/reports.h"
#include "cli/commands.h"
#include "core/messages.h"
#include "image/linereader.h"
#include "platform/os/system.h"

namespace {

// A line longer than this is no line of filum-batch's (an image's manifest
// line with a path of 4096 bytes stays far below it).
constexpr std::size_t maxLineBytes = 1 << 20;

// A part being read.
struct Part {
  std::string name;
  std::FILE* file = nullptr;
  uint64_t size = 0;
};

struct Merge {
  NewFile out;
  std::vector<Part> parts;
  std::string error;
  RunPart first;  // the first part's closing line or tail
};

bool failWith(Merge& m, const std::string& error) {
  if (m.error.empty()) m.error = error;
  return false;
}

bool openParts(Merge& m, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Part p;
    p.name = name;
    std::string why;
    p.file = openRegularFile(name, &why);
    if (p.file == nullptr) return failWith(m, "cannot read " + name + ": " + why);
    p.size = fileSize(p.file);
    m.parts.push_back(p);
    if (p.size == 0) return failWith(m, name + " is empty: no output of filum-batch");
  }
  return true;
}

void closeParts(Merge& m) {
  for (Part& p : m.parts)
    if (p.file != nullptr) std::fclose(p.file);
  m.parts.clear();
}

// The next line with its line end, at most maxLineBytes. false at the end
// of the file (*line then holds what was left without an end).
bool readLine(std::FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    line->push_back(char(c));
    if (c == '\n') return true;
    if (line->size() > maxLineBytes) return false;
  }
  return false;
}

bool emit(Merge& m, const char* bytes, std::size_t count) {
  if (writeNewFile(m.out, bytes, count)) return true;
  return failWith(m, "cannot write " + m.out.path + ": " + std::strerror(m.out.error));
}

bool emit(Merge& m, const std::string& text) { return emit(m, text.data(), text.size()); }

// Part K of N must come K-th, of one run with the first part.
bool checkPlace(Merge& m, std::size_t i, const RunPart& part) {
  const std::string& name = m.parts[i].name;
  if (i == 0) {
    m.first = part;
    if (part.index != 1) return failWith(m, name + " is part " + std::to_string(part.index) + ", not the first");
    if (part.count != m.parts.size())
      return failWith(m, name + " is part 1 of " + std::to_string(part.count) + ", but " +
                             std::to_string(m.parts.size()) + " parts were given");
    return true;
  }
  if (part.run != m.first.run || part.count != m.first.count)
    return failWith(m, name + " is a part of another run than " + m.parts[0].name + " (other settings or images)");
  if (part.index != i + 1)
    return failWith(m, name + " is part " + std::to_string(part.index) + ", given as part " + std::to_string(i + 1) +
                           (part.index <= i ? ": a part twice, or the parts out of order" : ": a part is missing"));
  return true;
}

// The part's digest covers its bytes and its closing line's (or tail's)
// counts: a part changed in place, with a count changed, or of another run
// under this one's closing line is refused.
bool checkDigest(Merge& m, const Part& p, const RunPart& part, const std::string& bytesDigest) {
  if (!bytesDigest.empty() && partDigest(part, bytesDigest) == part.digest) return true;
  return failWith(m, p.name + " holds other bytes than its run wrote (they and its closing counts do not give its "
                              "digest): changed, or another run's");
}

// ---- text outputs -----------------------------------------------------------------

// Whether line is header with the root traits' columns (of any classes)
// before its CR LF.
bool withTraitColumns(const std::string& line, std::string header, const std::string& traits = traitColumnsStart()) {
  header.resize(header.size() - 2);
  return line.size() > header.size() + traits.size() && line.compare(0, header.size(), header) == 0 &&
         line.compare(header.size(), traits.size(), traits) == 0 && line.ends_with("\r\n");
}

// The header lines filum-batch writes at the top of a new text output.
bool knownHeader(const std::string& line) {
  if (line == summaryHeaderLine() + "\r\n" || line == csvHeaderLine(false) || line == csvHeaderLine(true) ||
      line == profileHeaderLine() + "\r\n" || line == imagesCsvHeaderLine())
    return true;
  for (const std::string& header : {csvHeaderLine(false), csvHeaderLine(true), imagesCsvHeaderLine()})
    if (withTraitColumns(line, header)) return true;
  if (withTraitColumns(line, profileHeaderLine() + "\r\n", ",length_")) return true;
  for (bool position : {false, true})
    for (bool slope : {false, true})
      if (line == objectHeaderLine(position, slope) + "\r\n") return true;
  return false;
}

// The closing line of a text part, read from its end.
bool closingLineOf(Merge& m, Part& p, std::size_t headerBytes, RunPart* part, std::size_t* closingBytes) {
  const uint64_t tailBytes = p.size - headerBytes < 512 ? p.size - headerBytes : 512;
  std::string tail(std::size_t(tailBytes), '\0');
  if (std::fseek(p.file, long(p.size - tailBytes), SEEK_SET) != 0 ||
      std::fread(tail.data(), 1, tail.size(), p.file) != tail.size())
    return failWith(m, "cannot read " + p.name);
  if (tail.empty() || tail.back() != '\n')
    return failWith(m, p.name + " ends in the middle of a line: the run that wrote it did not finish");
  const std::size_t start = tail.rfind('\n', tail.size() - 2);
  const std::string last = start == std::string::npos ? tail : tail.substr(start + 1);
  if (!readPartClosingLine(last, part))
    return failWith(m, p.name + " has no closing line of a part: each part is a run of its own with --part K/N, "
                               "to its end");
  *closingBytes = last.size();
  return true;
}

bool copyBytes(Merge& m, Part& p, uint64_t from, uint64_t bytes) {
  if (std::fseek(p.file, long(from), SEEK_SET) != 0) return failWith(m, "cannot read " + p.name);
  char buffer[65536];
  while (bytes > 0) {
    const std::size_t want = bytes < sizeof buffer ? std::size_t(bytes) : sizeof buffer;
    if (std::fread(buffer, 1, want, p.file) != want) return failWith(m, "cannot read " + p.name);
    if (!emit(m, buffer, want)) return false;
    bytes -= want;
  }
  return true;
}

bool mergeText(Merge& m) {
  std::string header;
  for (std::size_t i = 0; i < m.parts.size(); ++i) {
    Part& p = m.parts[i];
    std::string first;
    readLine(p.file, &first);
    if (!knownHeader(first))
      return failWith(m, p.name + " does not start with a header line of filum-batch (a file appended to has none)");
    if (i == 0) {
      header = first;
      if (!emit(m, header)) return false;
    } else if (first != header) {
      return failWith(m, p.name + " has another header than " + m.parts[0].name + ": not parts of one run");
    }
    RunPart part;
    std::size_t closing = 0;
    if (!closingLineOf(m, p, first.size(), &part, &closing) || !checkPlace(m, i, part)) return false;
    const uint64_t body = p.size - first.size() - closing;
    if (body != part.bytes)
      return failWith(m, p.name + " holds " + std::to_string(body) + " bytes between its header and closing lines, "
                                  "not the " + std::to_string(part.bytes) + " its run wrote: cut or changed");
    if (!checkDigest(m, p, part, digestOfBytes(p.file, first.size(), body))) return false;
    if (!copyBytes(m, p, first.size(), body)) return false;
  }
  return true;
}

// ---- manifests ----------------------------------------------------------------------

const std::string imagesOpening = "  \"images\": [\n";

bool mergeManifestPart(Merge& m, std::size_t i, std::string& head, std::size_t& written) {
  Part& p = m.parts[i];
  // the head: its lines up to the opening of the list of images
  std::string text, line;
  while (true) {
    if (!readLine(p.file, &line) || text.size() > maxLineBytes)
      return failWith(m, p.name + " is not a manifest of filum-batch (no list of images)");
    text += line;
    if (line == imagesOpening) break;
  }
  text.pop_back();  // the head ends at the opening bracket
  std::string why;
  if (!checkManifestHead(text, &why)) return failWith(m, p.name + " " + why);
  if (i == 0) {
    head = text;
    if (!emit(m, head)) return false;
  } else if (text != head) {
    return failWith(m, p.name + " differs from " + m.parts[0].name + " in its head: not parts of one run");
  }
  // the image lines, "    {...}" each, a comma after all but the last
  uint64_t images = 0;
  std::string tail;
  while (readLine(p.file, &line)) {
    if (line.rfind("  ]", 0) == 0) {
      tail = "\n" + line;
      break;
    }
    const bool more = line.size() >= 2 && line.compare(line.size() - 2, 2, ",\n") == 0;
    if (line.rfind("    ", 0) != 0 || line.size() < 6)
      return failWith(m, p.name + " holds a line that is no image of a manifest");
    const std::string image = line.substr(4, line.size() - 4 - (more ? 2 : 1));
    if (!checkManifestImageLine(image, &why)) return failWith(m, p.name + " " + why);
    if (!emit(m, manifestSeparator(written) + image)) return false;
    ++written;
    ++images;
  }
  // a list without images has its closing bracket on the opening's line
  if (tail.empty()) return failWith(m, p.name + " ends before its list of images does: cut");
  while (readLine(p.file, &line) && tail.size() < 4096) tail += line;
  tail += line;
  RunPart part;
  if (!readManifestPartTail(tail, &part, &why)) return failWith(m, p.name + " " + why);
  if (!checkPlace(m, i, part)) return false;
  if (tail.size() > p.size || !checkDigest(m, p, part, digestOfBytes(p.file, 0, p.size - tail.size()))) return false;
  if (part.images != images)
    return failWith(m, p.name + " holds " + std::to_string(images) + " images, not the " +
                           std::to_string(part.images) + " of its run");
  return true;
}

bool mergeManifests(Merge& m) {
  std::string head;
  std::size_t written = 0;
  for (std::size_t i = 0; i < m.parts.size(); ++i)
    if (!mergeManifestPart(m, i, head, written)) return false;
  return emit(m, manifestTail());
}

}  // namespace

int runMerge(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    sayBatchMessage("--merge needs the merged file and at least one part: --merge OUT PART...\n");
    return 2;
  }
  const std::string& output = args[0];
  if (isDirectory(args[1])) return runReportMerge(args);  // --report directories
  Merge m;
  bool ok = openParts(m, std::vector<std::string>(args.begin() + 1, args.end()));
  if (ok && fileExists(output)) ok = failWith(m, output + " exists already; not overwritten");
  if (ok && !beginNewFile(m.out, output))
    ok = failWith(m, "cannot write " + output + ": " + std::strerror(m.out.error));
  if (ok) {
    const int c = std::fgetc(m.parts[0].file);
    std::rewind(m.parts[0].file);
    ok = c == '{' ? mergeManifests(m) : mergeText(m);
  }
  closeParts(m);
  if (ok) {
    const int failure = finishNewFile(m.out);
    if (failure != 0)
      ok = failWith(m, failure == EEXIST ? output + " exists already; not overwritten"
                                         : "cannot write " + output + ": " + std::strerror(failure));
  } else {
    abandonNewFile(m.out);
  }
  if (!ok) {
    sayBatchMessage("--merge: %s\n", m.error.c_str());
    return 1;
  }
  return 0;
}
