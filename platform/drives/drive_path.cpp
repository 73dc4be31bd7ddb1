// The components of a canonical path.
#include "drives/drive.h"

// Splits a path at its backslashes and skips runs of them, so a path of nothing but backslashes
// yields no parts.
std::vector<std::string> drive_path_parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\') i++;
        size_t start = i;
        while (i < path.size() && path[i] != '\\') i++;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}
