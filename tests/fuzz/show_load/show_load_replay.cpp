// Without libFuzzer: every seed of the corpus, and a fixed series of
// mutations of each (bytes changed, inserted, removed, the file cut), loaded
// in turn.  The same series every run, so a failure can be repeated.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "show_load_target.h"

namespace {

// A linear congruential generator that relies on 64-bit wraparound. It returns the upper 31 bits
// because the low bits of such a state repeat after short periods.
struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, Random* r) {
    std::vector<uint8_t> m = seed;
    // Makes one to four edits. An erase or a cut can empty the data, and the loop then stops,
    // because a remainder by a size of 0 is undefined.
    int edits = 1 + static_cast<int>(r->next() % 4);
    for (int e = 0; e < edits && !m.empty(); ++e) {
        size_t at = r->next() % m.size();
        switch (r->next() % 5) {
            case 0:
                m[at] ^= static_cast<uint8_t>(1u << (r->next() % 8));
                break;
            case 1:
                m[at] = static_cast<uint8_t>(r->next());
                break;
            case 2:
                m.insert(m.begin() + static_cast<long>(at), static_cast<uint8_t>(r->next()));
                break;
            case 3:
                m.erase(m.begin() + static_cast<long>(at));
                break;
            case 4:
                // The position is below the size, so a cut removes at least one byte; position 0
                // removes everything.
                m.resize(at);
                break;
        }
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: show_load_replay CORPUS_DIR MUTATIONS_PER_SEED\n");
        return 2;
    }
    long per_seed = std::strtol(argv[2], nullptr, 10);
    int seeds = 0;
    long runs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The target takes the first byte as its settings: 0 and 1 give refills of 1 and 2 bytes,
        // 2 and 3 give 4,000, and odd values choose the small pool.
        for (uint8_t lead : {0, 1, 2, 3, 50}) {
            std::vector<uint8_t> input{lead};
            input.insert(input.end(), seed.begin(), seed.end());
            load_one_show(input.data(), input.size());
            ++runs;
        }
        // The start state depends on the seed's length alone, so the order in which the directory
        // lists its files does not matter. A seed of 10 bytes starts at 79,191.
        Random r{static_cast<uint64_t>(seed.size()) * 7919u + 1};
        for (long i = 0; i < per_seed; ++i) {
            // This draw comes before those of the mutation; swapping them would change the whole
            // series.
            std::vector<uint8_t> input{static_cast<uint8_t>(r.next())};
            std::vector<uint8_t> body = mutate(seed, &r);
            input.insert(input.end(), body.begin(), body.end());
            load_one_show(input.data(), input.size());
            ++runs;
        }
        ++seeds;
    }
    // A corpus without files counts as a failure, so that a run which loaded nothing does not
    // pass.
    if (seeds == 0) {
        std::fprintf(stderr, "show_load_replay: no seeds in %s\n", argv[1]);
        return 1;
    }
    std::printf("show_load_replay: %d seeds, %ld loads\n", seeds, runs);
    return 0;
}
