// The real terminal backend: the console grid rendered through ncursesw
// (code page 437 to Unicode, the 16 PC colours and blink, cursor shapes,
// only changed cells redrawn, the alternate screen), terminal keys decoded
// into PC key codes (Esc answered at once, Alt-letters, Ctrl-C as character
// 3 with terminal signals off), one terminal bell per beep.
//
// Every way out of the program restores the terminal: the normal exits run
// the clean-up registered here, and SIGTERM, SIGHUP, SIGINT and SIGQUIT
// restore it before the process ends. A terminal smaller than 80 x 25 gets
// a clear message and the program waits until it is large enough (or a quit
// key ends it); a resize redraws.
#pragma once

#include <cstdint>
#include <cstdio>

// Starts the terminal on standard input and output. false: there is no
// usable terminal (the message was printed on standard error).
bool startTerminal();

// Starts the terminal on the given streams (benchmarks and tests use a
// pseudo-terminal or a sink such as /dev/null); termName nullptr uses $TERM.
// An output that is no terminal is taken to be exactly 80 x 25.
bool startTerminalOn(std::FILE* out, std::FILE* in, const char* termName);

// Restores the terminal; safe to call more than once.
void stopTerminal();

// Bytes sent to the terminal since it started (0 where the kernel keeps no
// account of written bytes).
uint64_t terminalBytesWritten();
