// The DOS names of a directory's long names.
#include "platform/dos_aliases.h"

#include <unordered_set>

#include "drives/dos_names.h"

std::vector<std::string> dos_aliases(const std::vector<std::string>& names) {
    std::vector<std::string> out(names.size());
    std::unordered_set<std::string> taken;
    taken.reserve(names.size() * 2);
    // Names that are DOS names keep them, the first winning a clash; the
    // others get aliases with the smallest free suffix, in the same order.
    std::vector<size_t> need_alias;
    for (size_t i = 0; i < names.size(); i++) {
        std::string upper;
        if (host_name_is_dos_name(names[i], &upper) && taken.insert(upper).second)
            out[i] = upper;
        else
            need_alias.push_back(i);
    }
    for (size_t i : need_alias) {
        for (unsigned k = 1;; k++) {
            std::string alias = host_name_alias(names[i], k);
            if (alias.empty()) break;
            if (taken.insert(alias).second) {
                out[i] = alias;
                break;
            }
        }
    }
    return out;
}
