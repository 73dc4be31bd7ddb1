/* Preloaded into a program under test: fdatasync and fsync fail with EIO, as
   they do when the device could not take back what the host cached. */
#include <errno.h>

int fdatasync(int fd) {
    (void)fd;
    errno = EIO;
    return -1;
}

int fsync(int fd) {
    (void)fd;
    errno = EIO;
    return -1;
}
