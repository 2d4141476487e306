#pragma once
// The parse rows of bench/run: what a job does with a fetched page of about 2 MB
// (gunzip, code page, page state, JSON), timed against `gzip -d` of the same file.
//
//   parse --page FILE [--runs N]      median CPU times of N parses, by step
//   parse-once --page FILE            one parse after a warm-up, for callgrind

#include "bench_args.h"

namespace bv::bench {

int Parse(const Options& options);
int ParseOnce(const Options& options);

}  // namespace bv::bench
