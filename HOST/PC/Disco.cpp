#include "Disco.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

const char* const FileDelDisco = ".m90-disco.lock";

namespace {

// Who holds the folder. flock, which keeps the folder, does not tell its
// holder; the holder marks itself with a record lock too, whose holder the
// kernel does tell. Nothing else in the program opens the file, so no
// close of another descriptor drops that mark.
pid_t Occupante(int fd) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
    return l.l_pid;
}

}  // namespace

// flock, whichever way the file is open: a user who may only read the file
// (another's, in a shared folder) holds the folder as wholly as its owner.
// The kernel drops it when its holder dies, however it dies, so a start
// right after a kill -9 finds the folder free. O_CLOEXEC: a Kermit server
// or another child never keeps it past its parent.
bool Disco::Prendi(char* errore, size_t spazio) {
    bool scrive = true;
    int fd = open(FileDelDisco, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        scrive = false;
        fd = open(FileDelDisco, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    // A folder where no lock file can be made or opened (read-only, and
    // never used by a program that could write in it; a link or a folder
    // under the name) runs without one: where nothing can be created, the
    // readings cannot be doubled.
    if (fd < 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return true;
    }
    for (int prova = 0; prova < 200; ++prova) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct flock l {};
            l.l_type = scrive ? F_WRLCK : F_RDLCK;
            l.l_whence = SEEK_SET;
            fcntl(fd, F_SETLK, &l);
            fd_ = fd;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            close(fd);  // a file system without locks
            return true;
        }
        if (pid_t chi = Occupante(fd); chi > 0) {
            std::snprintf(errore, spazio, "M90: this folder is the disk of another terminal program (PID %d)",
                          int(chi));
            close(fd);
            return false;
        }
        // Its holder is between its two locks, or has just gone.
        const timespec poco{0, 1000000};
        nanosleep(&poco, nullptr);
    }
    std::snprintf(errore, spazio, "M90: this folder is the disk of another terminal program");
    close(fd);
    return false;
}

Disco::~Disco() {
    if (fd_ >= 0) close(fd_);
}
