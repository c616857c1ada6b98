// The end of a command's standard output.
//
// What a command prints (an export, a list of recipients) is its work: a
// full disk, a closed pipe or a network share that fails at close cuts it
// short, and a script must not take the cut output for the whole.  The
// commands print through stdio (std::cout and QTextStream on stdout both
// do), which remembers a failed write; this is the one place that asks.
#pragma once

#include <string>

namespace atomicfile {

// Flushes and closes standard output; returns why that failed or an
// earlier write to it did ("cannot write standard output: No space left on
// device"), or an empty text when everything printed reached it.  Nothing
// may be printed to standard output afterwards.
std::string closeStandardOutput();

}  // namespace atomicfile
