// The one main of build/kinema-bench; every bench/*.cpp only registers.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
