#pragma once
// What both programs set up first thing in main, before any thread starts and
// before the login cookie is read.

namespace bv {

// - Not dumpable: no core file and no other process of the same user (a debugger,
//   /proc/<pid>/mem or environ) can read the login cookie out of its memory. The
//   kernel keeps /proc/<pid>/ of such a process to root.
// - SIGPIPE ignored: libcurl runs without signals (NOSIGNAL) and expects the
//   program to ignore it, and output into a pipe whose reader has gone (`… | head`)
//   becomes a write error instead of death in mid-write.
// Children get the default dispositions back (see RunConsoleCommand).
void PrepareProcess();

}  // namespace bv
