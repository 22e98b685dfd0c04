// A batch of saves: the pages of several addresses (the command line's and
// those of -i's list), each saved by a process of this program of its own
// (the save of one address into -P's folder, or the current one), `jobs` of
// them at once, so that one that fails, crashes or runs out of memory stops
// none of the others.
//
// 1. The addresses are read (blank lines, lines starting with # and
//    repeated addresses left out) and the report file made.
// 2. While addresses wait and fewer than `jobs` saves run, the next one
//    starts: "pagestower save ... -P DIR --quiet --report /dev/fd/3 --
//    ADDRESS", in a session of its own (it finds no terminal to ask on),
//    its report line coming back on one pipe and its error output on
//    another.
// 3. A save that ends gives its report line (one is made from its exit and
//    its last error line when it gave none, as after a crash) to --report,
//    and its file to standard output.
// 4. A cancel (Escape or Ctrl-C, or the program told to stop) cancels the
//    running saves, as Ctrl-C cancels one, and starts no more.
// 5. One closing line on standard error tells how many pages were saved,
//    then a line for each address that failed.
#pragma once

#include "host/save_options.h"

// Runs the batch `args` describes (args.IsBatch()); its exit status is the
// pages' together (CombinedStatus).
int RunBatch(const SaveArgs& args);
