// The libFuzzer entry of one target: tools/fuzz.sh builds this file once per
// target with FUZZ_TARGET naming the target's function.
#include "fuzz/fuzz_targets.h"

#ifndef FUZZ_TARGET
#error "FUZZ_TARGET names the target's entry, e.g. -DFUZZ_TARGET=fuzz_map"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return FUZZ_TARGET(data, size); }
