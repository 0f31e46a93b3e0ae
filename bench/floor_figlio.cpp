// The floor of the end of a transfer: starts a child that ends after MS
// milliseconds, waits for it, and writes the next page's title to standard
// output as soon as it has gone.
// Usage: floor_figlio MS
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    int ms = argc > 1 ? std::atoi(argv[1]) : 500;
    pid_t figlio = fork();
    if (figlio < 0) return 1;
    if (figlio == 0) {
        usleep(useconds_t(ms) * 1000);
        _exit(0);
    }
    int stato;
    while (waitpid(figlio, &stato, 0) < 0) {
    }
    static const char pagina[] = "\r   ELIMINAZIONE   ";
    return write(STDOUT_FILENO, pagina, sizeof pagina - 1) == ssize_t(sizeof pagina - 1) ? 0 : 1;
}
