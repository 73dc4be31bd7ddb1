// What the first bytes of a cluster say about the file an erased entry
// named: whether they can be its beginning, by the type its extension
// names.  Pure functions of the bytes; reading the cluster is the caller's.
#pragma once

#include <cstdint>

// How strongly the first cluster speaks for a start, weakest first.
constexpr uint8_t EVIDENCE_NONE = 0;       // it cannot be the file's beginning
constexpr uint8_t EVIDENCE_CONTENT = 1;    // something is there, of a type without a rule
constexpr uint8_t EVIDENCE_TEXT = 2;       // a text type that reads as text
constexpr uint8_t EVIDENCE_SIGNATURE = 3;  // the signature the type begins with
constexpr uint8_t EVIDENCE_WHOLE = 4;      // that signature, and the mark the type ends with where the chain ends
constexpr uint8_t EVIDENCE_NAMED = 5;      // the entry names the cluster itself

// What `bytes` (the first `length` bytes of a cluster, of which the file of
// `size` bytes holds the first min(length, size)) say for a file with this
// extension: EVIDENCE_NONE when they are nothing but zeros, when a signed
// type's signature is not at their start or when a text type's bytes do not
// read as text; else EVIDENCE_SIGNATURE for a signed type, EVIDENCE_TEXT
// for a text type and EVIDENCE_CONTENT for a type without a content rule.
uint8_t content_evidence(const uint8_t extension[3], const uint8_t* bytes, uint32_t length, uint32_t size);

// The bytes of a file's end that end_fits looks at, at most.
constexpr uint32_t END_LOOK_BYTES = 32;

// Whether the type has a mark it ends with (JPEG, PNG, GIF, PDF and the ZIP
// family): 1 when it has, else 0.
int type_has_end(const uint8_t extension[3]);

// Whether `tail`, the last `length` bytes of the file (length at most
// END_LOOK_BYTES, fewer when they begin in an earlier cluster), hold that
// mark where the type puts it; false for a type without one.
bool end_fits(const uint8_t extension[3], const uint8_t* tail, uint32_t length);
