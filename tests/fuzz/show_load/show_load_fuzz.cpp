// libFuzzer entry: mutated show files into the loader.
#include <cstddef>
#include <cstdint>

#include "show_load_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    load_one_show(data, size);
    return 0;
}
