// The 8.3 names DOS programs see for the long names of one directory (a
// host directory's names, an exFAT directory's names), the one rule every
// drive without short names follows.  Pure: it knows nothing of the host or
// of any file system.
#pragma once

#include <string>
#include <vector>

// The DOS names of `names` (UTF-8 or any bytes), one for each, in the order
// given: a directory drive gives its host names in byte order, the exFAT
// drive a directory's names in the order of its entries, as UTF-8 made from
// their UTF-16 (an unpaired surrogate as the three bytes UTF-8 would give
// its code point).  A name that is a valid 8.3 name once upper-cased (ASCII letters,
// digits and the characters DOS allows) is shown upper-cased, the first of
// those that upper-case alike keeping it.  Every other name gets an alias:
// up to 2 allowed characters of the name, 4 hexadecimal digits of a hash of
// the whole name, '~' and the smallest K that no earlier name of the
// directory holds, and '.' with the first 3 allowed characters of its last
// extension ("MY3F2A~1.DOC").  An empty string where no suffix is left (the
// entry stays unseen).
std::vector<std::string> dos_aliases(const std::vector<std::string>& names);
