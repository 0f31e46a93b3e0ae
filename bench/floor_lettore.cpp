// The floor of one scan: a reader that sleeps in poll() on a scanner FIFO
// and appends each line to FILE as a record (padded to 14 characters, CR
// LF) with open + write + fsync + close. It holds the FIFO open for writing
// too, as the program does, so that a writer going away is no end of file.
// Runs until it is killed.
// Usage: floor_lettore FIFO FILE
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: floor_lettore FIFO FILE\n", stderr);
        return 2;
    }
    int linea = open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (linea < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char riga[256];
    size_t lunga = 0;
    for (;;) {
        pollfd p{linea, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        char blocco[4096];
        ssize_t n = read(linea, blocco, sizeof blocco);
        for (ssize_t k = 0; k < n; ++k) {
            char c = blocco[k];
            if (c != '\n' && c != '\r') {
                if (lunga < sizeof riga - 3) riga[lunga++] = c;
                continue;
            }
            if (!lunga) continue;
            while (lunga < 14) riga[lunga++] = ' ';
            riga[lunga++] = '\r';
            riga[lunga++] = '\n';
            int fd = open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, riga, lunga) != ssize_t(lunga) || fsync(fd) != 0) {
                std::perror(argv[2]);
                return 1;
            }
            close(fd);
            lunga = 0;
        }
    }
}
