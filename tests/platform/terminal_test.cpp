// The ncursesw terminal backend, driven through a pseudo-terminal: each
// case runs the backend in a child process whose terminal is the slave
// side; the test types on the master side, reads what the child draws, and
// gets the child's findings through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/os/system.h"
#include "platform/console/terminal.h"

namespace {

// Runs a function in a forked child on a pseudo-terminal and checks it from outside. startOnPty
// forks, the child sends findings through resultFd with report, and the pump functions gather
// those and the raw screen bytes into PtyChild. A test waits for a finding or a text before it
// types, so that the child is ready, and ends with finish, which reaps the child and closes the
// descriptors. The last test needs no child and uses /dev/null.
int resultFd = -1;  // the child's end of the findings pipe
// Read in the child after the fork, so a test must set it before startOnPty and may put it back
// right afterwards.
const char* childTerm = "xterm-256color";
bool childMonochrome = false;

// Writes straight to the pipe without stdio buffering, so a finding is not lost when the child
// leaves by _exit or dies of a signal.
void report(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) (void)!write(resultFd, text, static_cast<std::size_t>(n));
}

// A fresh pseudo-terminal's modes, the ones a shell would hand over.
struct termios defaultModes() {
  int master, slave;
  struct termios modes {};
  // If no pseudo-terminal can be opened, the modes stay all zero.
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

// Compares the four flag words only; control characters and line speeds are not looked at.
bool sameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// The parent's view of one child. The descriptors stay open until finish closes them, and a pid of
// -1 means that nothing was started.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  int results = -1;
  // Grows only, escape sequences included, so positions in it show the order in which things were
  // sent.
  std::string screen;    // every byte the child sent to its terminal
  std::string findings;  // what it reported
  // Handed to the child's terminal at the start and compared with the modes found after its end.
  struct termios initialModes {};
};

// Runs body in a child on a terminal of the given size. The pid is -1 if the pipe or the fork
// failed, which is why callers check it before they go on.
PtyChild startOnPty(int columns, int rows, void (*body)()) {
  PtyChild child;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return child;
  child.initialModes = defaultModes();
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The fork copies unwritten stdio buffers; without the flush the child could print the parent's
  // test output onto its own terminal.
  std::fflush(stdout);
  std::fflush(stderr);
  child.pid = forkpty(&child.master, nullptr, &child.initialModes, &size);
  if (child.pid == 0) {
    close(pipeFds[0]);
    resultFd = pipeFds[1];
    // SIGQUIT ends a process with a core dump by default; a limit of 0 keeps the signal test from
    // leaving core files.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setenv("TERM", childTerm, 1);
    body();
    // The child must not return into the test runner it was forked from, nor run its exit
    // handlers.
    _exit(0);
  }
  // With this end left open in the parent, reading the results would never come to end of file
  // after the child is gone.
  close(pipeFds[1]);
  child.results = pipeFds[0];
  return child;
}

// Reads from both sides for up to ms milliseconds; returns early once
// stop() holds.
template <typename Stop>
void pumpUntil(PtyChild& child, int ms, Stop stop) {
  // A fixed deadline on the steady clock: each round waits only for what is left of it, so a
  // steady trickle of output can't prolong the wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop()) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return;
    struct pollfd fds[2] = {{child.master, POLLIN, 0}, {child.results, POLLIN, 0}};
    // A timeout or an interrupted poll goes back to the top, where stop and the deadline are
    // checked again.
    if (poll(fds, 2, left) <= 0) continue;
    char buffer[4096];
    // A hang-up is read too, since the last output may still be waiting when the child has closed
    // its side.
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(child.master, buffer, sizeof buffer);
      if (n > 0) child.screen.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && !(fds[1].revents & POLLIN)) fds[0].fd = -1;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(child.results, buffer, sizeof buffer);
      if (n > 0) child.findings.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0) return;  // the child has closed its end: it is gone
    }
  }
}

void pump(PtyChild& child, int ms) {
  pumpUntil(child, ms, [] { return false; });
}

bool waitForFinding(PtyChild& child, const std::string& text, int ms = 5000) {
  pumpUntil(child, ms, [&] { return child.findings.find(text) != std::string::npos; });
  // Looked up once more, because the pump also returns at the deadline or when the child is gone.
  return child.findings.find(text) != std::string::npos;
}

// Searches the raw bytes, so the text is found only if the terminal got it in one piece, with no
// escape sequence in between.
bool waitForScreen(PtyChild& child, const std::string& text, int ms = 5000) {
  pumpUntil(child, ms, [&] { return child.screen.find(text) != std::string::npos; });
  return child.screen.find(text) != std::string::npos;
}

void send(PtyChild& child, const std::string& bytes) { (void)!write(child.master, bytes.data(), bytes.size()); }

// Waits for the child to end (killing it after 10 s) and returns its status.
int finish(PtyChild& child, struct termios* modesAfter = nullptr) {
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    // Reading goes on while waiting; a child whose terminal output nobody reads could block on it
    // and never end.
    pump(child, 10);
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) break;
    if (i == 999) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
    }
  }
  // Picks up what the child wrote just before its end.
  pump(child, 50);
  // Asked through the master, which on Linux gives the modes of the slave side, so it works after
  // the child has ended but must come before the close.
  if (modesAfter != nullptr) tcgetattr(child.master, modesAfter);
  close(child.master);
  close(child.results);
  return status;
}

// ---- keys ---------------------------------------------------------------------

void echoKeys() {
  struct termios before;
  tcgetattr(STDIN_FILENO, &before);
  // Status 3 marks a backend that did not start.
  if (!startTerminal()) _exit(3);
  report("ready\n");
  for (;;) {
    int key = readKey();
    // The tilde that ends sequences such as "\x1b[5~" must not get here as a key of its own, or
    // the child would stop in the middle of the table.
    if (key == '~') break;
    if (key == 0) {
      // After a 0 the next readKey gives the scan code: the up arrow is reported as "0:48 ".
      report("0:%02X ", readKey());
    } else {
      report("%d ", key);
    }
  }
  stopTerminal();
  struct termios after;
  tcgetattr(STDIN_FILENO, &after);
  report("modes %s\n", sameModes(before, after) ? "restored" : "changed");
}

TEST(Terminal, KeysAreDecodedIntoPcCodes) {
  struct Case {
    const char* id;
    std::string typed;
    const char* expected;
  };
  const Case cases[] = {
      {"up, normal mode", "\x1b[A", "0:48 "},
      {"up, application mode", "\x1bOA", "0:48 "},
      {"down", "\x1b[B", "0:50 "},
      {"right", "\x1bOC", "0:4D "},
      {"left", "\x1b[D", "0:4B "},
      {"home", "\x1b[H", "0:47 "},
      {"home, vt220", "\x1b[1~", "0:47 "},
      {"end", "\x1bOF", "0:4F "},
      {"page up", "\x1b[5~", "0:49 "},
      {"page down", "\x1b[6~", "0:51 "},
      {"insert", "\x1b[2~", "0:52 "},
      {"delete", "\x1b[3~", "0:53 "},
      {"shift-tab", "\x1b[Z", "0:0F "},
      {"F1", "\x1bOP", "0:3B "},
      {"alt-x", "\x1bx", "0:2D "},
      {"alt-X", "\x1bX", "0:2D "},
      {"alt-q", "\x1bq", "0:10 "},
      {"alt-f", "\x1b" "f", "0:21 "},
      {"alt-a", "\x1b" "a", "0:1E "},
      {"alt-z", "\x1bz", "0:2C "},
      {"esc alone", "\x1b", "27 "},
      {"ctrl-c is a key", "\x03", "3 "},
      {"backspace (DEL)", "\x7f", "8 "},
      {"backspace (BS)", "\x08", "8 "},
      {"enter", "\r", "13 "},
      {"line feed", "\n", "13 "},
      {"tab", "\t", "9 "},
      {"letters", "aZ", "97 90 "},
      {"e acute to code page 437", "\xc3\xa9", "130 "},
      {"superscript two", "\xc2\xb2", "253 "},
      {"a character outside the code page", "\xe2\x82\xac", ""},
  };
  // One child serves the whole table, so each case has to wait until its keys are fully reported
  // before the next one types.
  PtyChild child = startOnPty(80, 25, echoKeys);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(waitForFinding(child, "ready\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Findings pile up over the cases; this offset marks where the current one begins.
    std::size_t before = child.findings.size();
    send(child, c.typed);
    // the first finding, then a quiet spell longer than the Esc delay
    if (c.expected[0] != '\0') pumpUntil(child, 3000, [&] { return child.findings.size() > before; });
    std::size_t seen = child.findings.size();
    // The wait above ends at the first report. For "aZ" that may be just "97 ", and the loop goes
    // on until 80 ms bring nothing new, by which time "90 " has come too. A case that expects
    // nothing relies on this quiet spell alone.
    for (;;) {
      pump(child, 80);
      if (child.findings.size() == seen) break;
      seen = child.findings.size();
    }
    EXPECT_EQ(child.findings.substr(before), c.expected);
  }
  send(child, "~");
  EXPECT_TRUE(waitForFinding(child, "modes restored\n"));
  EXPECT_EQ(finish(child), 0);
  EXPECT_NE(child.screen.find("\x1b[?1049h"), std::string::npos) << "the alternate screen is used";
  std::size_t leave = child.screen.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos) << "the normal screen comes back";
  // The last switch to the normal screen must follow the last switch to the alternate one.
  EXPECT_GT(leave, child.screen.rfind("\x1b[?1049h"));
}

// ---- drawing ------------------------------------------------------------------

void drawAndCount() {
  if (!startTerminal()) _exit(3);
  setWindow(1, 1, 80, 25);
  console.textAttr = 0x1E;
  clearWindow();
  // The bytes are code page 437: C9 CD BB are a double-line corner, bar and corner, FD is a
  // superscript two, 18 to 1B are the arrows, and 07 rings the bell.
  consoleWrite("\xC9\xCD\xBB area in cm\xFD \x18\x19\x1A\x1B \x07");
  // Cells are indexed row * 80 + column from 0, here row 5, column 10. Written directly, they
  // reach the terminal with the next presentConsole.
  console.cells[5 * 80 + 10] = Cell{'B', 0x8F};  // blinking bright white on black
  presentConsole();
  uint64_t full = terminalBytesWritten();
  console.cells[10 * 80 + 40] = Cell{'x', 0x1E};
  presentConsole();
  // The counter only adds up, so each step is the difference from the sum before it.
  uint64_t oneCell = terminalBytesWritten() - full;
  presentConsole();
  uint64_t nothing = terminalBytesWritten() - full - oneCell;
  report("bytes %llu %llu %llu\n", static_cast<unsigned long long>(full), static_cast<unsigned long long>(oneCell),
         static_cast<unsigned long long>(nothing));
  // the error beep: 18 tones a millisecond apart ring the bell once
  for (int i = 1; i <= 18; ++i) {
    startSound(900 - 20 * i);
    delayMs(1);
  }
  stopSound();
  setConsoleCursorShape(11, 0);
  presentConsole();
  report("drawn\n");
  // Holds the child until the test has seen "drawn" and types a key.
  readKey();
  // Leaves without stopTerminal, so restoring the terminal is up to exitWithCode.
  exitWithCode(0);
}

TEST(Terminal, DrawsCodePage437InPcColoursAndSendsOnlyChanges) {
  PtyChild child = startOnPty(80, 25, drawAndCount);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(waitForFinding(child, "drawn\n"));
  send(child, " ");
  struct termios after;
  EXPECT_EQ(finish(child, &after), 0);
  EXPECT_TRUE(sameModes(after, child.initialModes)) << "exitWithCode restores the terminal";

  EXPECT_NE(child.screen.find("╔═╗ area in cm² ↑↓→←"), std::string::npos);
  // Attribute 0x1E is colour 14 on ground 1. PC and ANSI number colours differently: 14 is bright
  // brown, ANSI bright yellow 93, and ground 1 is blue, ANSI 44.
  EXPECT_NE(child.screen.find("\x1b[93m"), std::string::npos) << "yellow: bright brown";
  EXPECT_NE(child.screen.find("\x1b[44m"), std::string::npos) << "blue ground";
  // The blink may come alone or joined to a reset, so both spellings are accepted.
  EXPECT_TRUE(child.screen.find("\x1b[5m") != std::string::npos || child.screen.find("\x1b[0;5m") != std::string::npos)
      << "bit 7 blinks";
  EXPECT_NE(child.screen.find("\x1b[?25l"), std::string::npos) << "the cursor hidden for start after end";
  // one bell for the character 7 written, one for the whole beep
  std::size_t bells = 0;
  for (char ch : child.screen) bells += ch == '\a';
  EXPECT_EQ(bells, 2u);

  unsigned long long full = 0, oneCell = 0, nothing = 0;
  ASSERT_EQ(std::sscanf(child.findings.c_str(), "bytes %llu %llu %llu", &full, &oneCell, &nothing), 3);
  // A count of zero after a full screen means there is nothing to measure, so the size checks are
  // skipped; the checks above have already counted.
  if (full == 0) GTEST_SKIP() << "this kernel does not account written bytes";
  EXPECT_GT(full, 100u) << "a whole screen (mostly blank: cleared in its colour)";
  EXPECT_GT(oneCell, 0u);
  // a move, the colours, the character, and ncurses' return to plain attributes
  EXPECT_LT(oneCell, 64u) << "one changed cell";
  EXPECT_EQ(nothing, 0u);
}

void drawMonochrome() {
  if (!startTerminal()) _exit(3);
  // The flag was copied by the fork, so this still sees the value the test had set.
  if (childMonochrome) setTextMode(7);
  setWindow(1, 1, 80, 25);
  console.textAttr = 0x1E;  // yellow on blue: bright
  clearWindow();
  console.cells[2 * 80 + 2] = Cell{'R', 0x70};  // black on grey: reversed
  console.cells[3 * 80 + 2] = Cell{'U', 0x01};  // blue on black: underlined
  presentConsole();
  report("drawn\n");
  readKey();
  exitWithCode(0);
}

// "\x1b[" ... code ... "m" with code among the parameters
bool hasRendition(const std::string& bytes, const char* code) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    // Sequences with another ending, such as the cursor move "\x1b[5;4H", are no renditions and
    // are passed over.
    if (end == std::string::npos || bytes[end] != 'm') continue;
    // Semicolons on both sides make the search match whole parameters: "0;44" becomes ";0;44;",
    // which contains ";44;" but not ";4;".
    std::string parameters = ";" + bytes.substr(at + 2, end - at - 2) + ";";
    if (parameters.find(std::string(";") + code + ";") != std::string::npos) return true;
  }
  return false;
}

TEST(Terminal, MonochromeShowsAttributesAsBoldReverseAndUnderline) {
  struct Case {
    const char* id;
    const char* term;
    bool textModeSeven;
  };
  const Case cases[] = {{"terminal without colours", "vt100", false}, {"text mode 7 on a colour terminal", "xterm-256color", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    childTerm = c.term;
    childMonochrome = c.textModeSeven;
    PtyChild child = startOnPty(80, 25, drawMonochrome);
    // The child has its own copy by now; resetting before the assertions keeps a failure here from
    // changing later tests.
    childTerm = "xterm-256color";
    childMonochrome = false;
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(waitForFinding(child, "drawn\n"));
    send(child, " ");
    EXPECT_EQ(finish(child), 0);
    EXPECT_TRUE(hasRendition(child.screen, "7")) << "reverse";
    EXPECT_TRUE(hasRendition(child.screen, "4")) << "underline";
    EXPECT_TRUE(hasRendition(child.screen, "1")) << "bold";
    EXPECT_FALSE(hasRendition(child.screen, "44")) << "no blue ground";
    EXPECT_FALSE(hasRendition(child.screen, "93")) << "no yellow";
  }
}

// ---- the terminal restored on every way out --------------------------------

void waitForever() {
  if (!startTerminal()) _exit(3);
  consoleWrite("running");
  presentConsole();
  report("ready\n");
  for (;;) readKey();
}

TEST(Terminal, SignalsRestoreTheTerminalAndStillEndTheProgram) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    PtyChild child = startOnPty(80, 25, waitForever);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(waitForFinding(child, "ready\n"));
    // Findings and screen come by separate ways, so "ready" can arrive before the drawn text. The
    // text is needed below as a point to measure from.
    ASSERT_TRUE(waitForScreen(child, "running"));
    kill(child.pid, signalNumber);
    struct termios after;
    int status = finish(child, &after);
    // The status has to say that the signal itself ended the child; an ordinary exit after the
    // clean-up would not do.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
    EXPECT_TRUE(sameModes(after, child.initialModes));
    std::size_t running = child.screen.rfind("running");
    std::size_t leave = child.screen.rfind("\x1b[?1049l");
    // Needed beside the next check, since npos is the largest value and would pass as "after
    // running".
    EXPECT_NE(leave, std::string::npos);
    EXPECT_GT(leave, running);
    // Searched from the drawn text on, so that showing the cursor earlier doesn't count.
    EXPECT_NE(child.screen.find("\x1b[?25h", running), std::string::npos) << "the cursor shown again";
  }
}

void failFatally() {
  if (!startTerminal()) _exit(3);
  consoleWrite("running");
  presentConsole();
  // Called with the screen still active. The number 28 is expected both in the message and as the
  // exit status.
  runtimeError(28, "writing the report");
}

TEST(Terminal, RuntimeErrorRestoresTheTerminalBeforeItsMessage) {
  PtyChild child = startOnPty(80, 25, failFatally);
  ASSERT_GT(child.pid, 0);
  struct termios after;
  int status = finish(child, &after);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 28);
  EXPECT_TRUE(sameModes(after, child.initialModes));
  // The message goes to the same terminal, so both positions are in one stream. If the normal
  // screen never came back, rfind gives npos and the comparison below fails.
  std::size_t leave = child.screen.rfind("\x1b[?1049l");
  std::size_t message = child.screen.find("Runtime error 28");
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(leave, message) << "the message goes to the normal screen";
}

// ---- too small a terminal ---------------------------------------------------

void readOneKey() {
  if (!startTerminal()) _exit(3);
  // There is no presentConsole here: the text must show up while readKey waits.
  consoleWrite("READY");
  report("key %d\n", readKey());
  stopTerminal();
}

TEST(Terminal, TooSmallATerminalWaitsUntilItIsEnlarged) {
  PtyChild child = startOnPty(60, 20, readOneKey);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(waitForScreen(child, "filum needs a terminal of at least 80 x 25;"));
  ASSERT_TRUE(waitForScreen(child, "this one is 60 x 20."));
  EXPECT_EQ(child.screen.find("READY"), std::string::npos);
  send(child, "b");  // not for the program while the screen is too small
  // Gives the child time to take and drop the "b" before the resize. If it were kept, readOneKey
  // would report 98 instead of 97.
  pump(child, 100);
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  // Changing the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // processes, as a real window does.
  ioctl(child.master, TIOCSWINSZ, &size);
  ASSERT_TRUE(waitForScreen(child, "READY")) << "the resize redraws the grid";
  send(child, "a");
  EXPECT_TRUE(waitForFinding(child, "key 97\n"));
  EXPECT_EQ(finish(child), 0);
}

TEST(Terminal, TooSmallATerminalEndsCleanlyOnAQuitKey) {
  for (const char* quitKey : {"\x03", "\x1bx", "\x1bq"}) {
    // One column short of the minimum, so the width alone must be enough to refuse.
    PtyChild child = startOnPty(79, 25, readOneKey);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(waitForScreen(child, "this one is 79 x 25"));
    send(child, quitKey);
    struct termios after;
    int status = finish(child, &after);
    // The first byte is a control character and is left out of the message, which shows x, q or,
    // for Ctrl-C, nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << quitKey + 1;
    EXPECT_TRUE(sameModes(after, child.initialModes));
    // readKey must not have returned, since report would then have written "key".
    EXPECT_EQ(child.findings.find("key"), std::string::npos) << "the program saw no key";
  }
}

// ---- a sink that is no terminal ----------------------------------------------

TEST(Terminal, RunsOnASinkThatIsNoTerminalAndCanStartAgain) {
  // The second round shows that stopTerminal leaves nothing behind that hinders a new start in the
  // same process.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    ASSERT_TRUE(out != nullptr && in != nullptr);
    ASSERT_TRUE(startTerminalOn(out, in, "xterm-256color"));
    setWindow(1, 1, 80, 25);
    console.textAttr = 0x1E;
    clearWindow();
    consoleWrite("a line of text in the grid");
    presentConsole();
    uint64_t drawn = terminalBytesWritten();
    presentConsole();
    EXPECT_EQ(terminalBytesWritten(), drawn) << "nothing changed, nothing sent";
    // Input that is at its end from the start must count as no key.
    EXPECT_FALSE(keyPressed());
    stopTerminal();
    stopTerminal();  // a second stop does nothing
    // Closed only after the backend has stopped using them.
    std::fclose(out);
    std::fclose(in);
  }
  EXPECT_FALSE(startTerminalOn(stdout, stdin, "no-such-terminal-type"));
}

}  // namespace
