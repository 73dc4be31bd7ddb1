// The image-drive fuzz target without libFuzzer: every seed image of the
// corpus, then fixed mutations of each (bytes of the system area and the
// first data clusters changed, fields of the BPB set to 0 and FFh, the image
// cut short), so that any compiler's build runs the same inputs.
//
//   image_drive_replay CORPUS_DIR [MUTATIONS_PER_SEED]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "image_drive_target.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return data;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
    }
    fclose(f);
    return data;
}

// The seed of a file's mutations: FNV-1a of its name.
uint64_t name_hash(const std::string& name) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// A small fixed generator, the same on every host.
struct Lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

void mutate(std::vector<uint8_t>* image, Lcg* rng) {
    size_t reach = std::min<size_t>(image->size(), 96 * 1024);
    if (reach == 0) {
        return;
    }
    switch (rng->next() % 4) {
        case 0: {
            // A few random bytes anywhere in the system area and the first clusters.
            int count = 1 + static_cast<int>(rng->next() % 8);
            for (int i = 0; i < count; i++) {
                (*image)[rng->next() % reach] = static_cast<uint8_t>(rng->next());
            }
            break;
        }
        case 1: {
            // A BPB field (bytes 11-35) set to 0 or FFh.
            size_t at = 11 + rng->next() % 25;
            if (at < image->size()) {
                (*image)[at] = (rng->next() & 1) ? 0xFF : 0x00;
            }
            break;
        }
        case 2: {
            // A FAT entry or directory word pointing somewhere odd.
            size_t at = rng->next() % reach;
            static const uint16_t values[] = {0x0000, 0x0001, 0x0002, 0x0FF7, 0x0FFF, 0xFFF7, 0xFFFF, 0x7FFF};
            uint16_t v = values[rng->next() % 8];
            if (at + 1 < image->size()) {
                (*image)[at] = static_cast<uint8_t>(v);
                (*image)[at + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        }
        default:
            // The image cut short.
            image->resize(rng->next() % image->size());
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: image_drive_replay CORPUS_DIR [MUTATIONS_PER_SEED]\n");
        return 2;
    }
    int mutations = argc > 2 ? atoi(argv[2]) : 200;
    std::vector<std::string> seeds;
    DIR* dir = opendir(argv[1]);
    if (dir == nullptr) {
        fprintf(stderr, "image_drive_replay: no corpus in %s\n", argv[1]);
        return 2;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            seeds.push_back(std::string(argv[1]) + "/" + e->d_name);
        }
    }
    closedir(dir);
    std::sort(seeds.begin(), seeds.end());
    if (seeds.empty()) {
        fprintf(stderr, "image_drive_replay: the corpus in %s is empty\n", argv[1]);
        return 2;
    }
    int runs = 0;
    for (const std::string& seed : seeds) {
        std::vector<uint8_t> original = read_all(seed);
        image_drive_fuzz_one(original.data(), original.size());
        runs++;
        Lcg rng{name_hash(seed.substr(seed.rfind('/') + 1))};
        for (int i = 0; i < mutations; i++) {
            std::vector<uint8_t> image = original;
            int rounds = 1 + static_cast<int>(rng.next() % 3);
            for (int r = 0; r < rounds; r++) {
                mutate(&image, &rng);
            }
            image_drive_fuzz_one(image.data(), image.size());
            runs++;
        }
    }
    printf("image_drive_replay: %d images from %zu seeds\n", runs, seeds.size());
    return 0;
}
