// libFuzzer's entry: one mutated disk image per call.
#include <cstddef>
#include <cstdint>

#include "image_drive_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_drive_fuzz_one(data, size);
    return 0;
}
