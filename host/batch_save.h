// A batch of saves: the pages of several addresses (the command line's and
// those of -i's list), saved into -P's folder (or the current one), each
// independent of the others.
//
// With -j N (N > 1) the pages are saved by N processes of this program at
// once ("pagestower save -j 1 -i - ... --report /dev/fd/3"), each in a
// session of its own (it finds no terminal to ask on), each given one
// address at a time on its standard input and answering with the page's
// report line on a pipe:
// 1. The addresses are read (blank lines, lines starting with # and repeated
//    addresses left out) and the report file made.
// 2. Up to N processes start; each gets the next address, and the next again
//    once it has told how its page went.
// 3. A process that ends while it saves a page (a crash, the kernel's
//    out-of-memory killer) costs that page only: its report line is made
//    from how the process ended and its last error line, and a new process
//    takes the addresses that are left.
// 4. A cancel (Escape or Ctrl-C, or the program told to stop) cancels the
//    pages being saved, as Ctrl-C cancels one, and starts no more.
// 5. One closing line on standard error tells how many pages were saved,
//    then a line for each address that failed.
// With -j 1 the pages are saved one after the other in this process, with
// nothing of one page's (its transfers, its credentials) kept for the next
// but what only saves time: the idle connections the built-in engine's
// transfers leave (net::TransferOptions::keepConnections), the threads,
// the module once loaded, the compiled page-info stylesheet.
#pragma once

#include "host/save_options.h"

// Runs the batch `args` describes (args.IsBatch()); its exit status is the
// pages' together (CombinedStatus).
int RunBatch(const SaveArgs& args);
