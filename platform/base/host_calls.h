// Host calls that several subsystems make alike: writing a whole buffer to a
// descriptor, and reading the monotonic clock.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all `count` bytes to `fd`, going on after a short write or EINTR.
// False when a write fails (a closed pipe, a full disk): the rest is lost.
// Nothing but write(2), so a signal handler may call it.
bool write_all(int fd, const void* bytes, size_t count);

// The host's monotonic clock in nanoseconds.
uint64_t monotonic_ns();
