// The floor of a burst: N records appended to FILE one at a time with
// open + write + fsync + close, as the readings file takes them, and no
// more. Records "R0", "R1", ... padded to 14 characters, CR LF.
// Usage: floor_accoda FILE N
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: floor_accoda FILE N\n", stderr);
        return 2;
    }
    long quanti = std::atol(argv[2]);
    for (long k = 0; k < quanti; ++k) {
        char record[32];
        if (std::snprintf(record, sizeof record, "R%-13ld\r\n", k) != 16) return 2;
        int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, record, 16) != 16 || fsync(fd) != 0) {
            std::perror(argv[1]);
            return 1;
        }
        close(fd);
    }
    return 0;
}
