// The one entry point of build/kinema-bench; every bench/*.cpp only registers
// its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
