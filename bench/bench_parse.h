#pragma once
// The parse rows of bench/run: what a job does with a fetched page of about 2 MB,
// step by step, against `gzip -d` of the same file.
//
//   parse --page FILE [--runs N]
//       Writes the gzip page to FILE, then times (CPU, median of N) one parse of it
//       as a job does it against `gzip -d` of the same file.
//   parse-once --page FILE
//       One parse of the page FILE (written by `parse`) after a first one that
//       warms up, in the function MeasuredParse: for callgrind's instruction
//       counts (bench/run --callgrind).

#include "bench_args.h"

namespace bv::bench {

int RunParseBench(const Options& options);
int RunParseOnceBench(const Options& options);

}  // namespace bv::bench
