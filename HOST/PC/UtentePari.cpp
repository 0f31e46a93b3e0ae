#include "UtentePari.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The netlink socket, closed on every way out.
struct Presa {
    int fd;
    ~Presa() {
        if (fd >= 0) close(fd);
    }
};

bool StessoIndirizzo(const __be32 a[4], const sockaddr_in& b) {
    return a[0] == b.sin_addr.s_addr && a[1] == 0 && a[2] == 0 && a[3] == 0;
}

// A request of the socket diagnostics for one TCP socket.
struct Domanda {
    nlmsghdr intestazione;
    inet_diag_req_v2 richiesta;
};

// The request for the peer's socket: its own end is the address we see it
// at, its far end is our side of the connection.
Domanda DomandaDelPari(const sockaddr_in& nostro, const sockaddr_in& suo) {
    Domanda domanda{};
    domanda.intestazione.nlmsg_len = sizeof domanda;
    domanda.intestazione.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // No dump: the one socket named by `id`, found as the kernel finds the
    // socket of an arriving packet, so no other connection can answer.
    domanda.intestazione.nlmsg_flags = NLM_F_REQUEST;
    domanda.intestazione.nlmsg_seq = 1;
    inet_diag_req_v2& r = domanda.richiesta;
    r.sdiag_family = AF_INET;
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = 1u << TCP_ESTABLISHED;
    r.id.idiag_sport = suo.sin_port;
    r.id.idiag_src[0] = suo.sin_addr.s_addr;
    r.id.idiag_dport = nostro.sin_port;
    r.id.idiag_dst[0] = nostro.sin_addr.s_addr;
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return domanda;
}

// The owner's uid in the kernel's answer of `n` bytes to request `seq`;
// -1 unless the answer is of this very connection's live peer socket.
long UidNellaRisposta(char* risposta, size_t n, unsigned seq, const sockaddr_in& nostro, const sockaddr_in& suo) {
    // The messages one after another, as NLMSG_OK and NLMSG_NEXT walk them,
    // with the lengths unsigned throughout.
    size_t resto = n;
    auto intero = [&resto](const nlmsghdr* h) {
        return resto >= sizeof(nlmsghdr) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= resto;
    };
    auto prossimo = [&resto](nlmsghdr* h) {
        const size_t passo = NLMSG_ALIGN(h->nlmsg_len);
        resto = passo < resto ? resto - passo : 0;
        return reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(h) + passo);
    };
    for (auto* h = reinterpret_cast<nlmsghdr*>(risposta); intero(h); h = prossimo(h)) {
        if (h->nlmsg_seq != seq) continue;
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return -1;  // an error: no such socket
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return -1;
        const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // The kernel finds closing sockets too, and for those it gives no
        // owner: only a live socket of this very connection counts.
        if (d->idiag_family != AF_INET || d->idiag_state != TCP_ESTABLISHED || d->idiag_inode == 0 ||
            d->id.idiag_sport != suo.sin_port || d->id.idiag_dport != nostro.sin_port ||
            !StessoIndirizzo(d->id.idiag_src, suo) || !StessoIndirizzo(d->id.idiag_dst, nostro))
            return -1;
        return long(d->idiag_uid);
    }
    return -1;
}

}  // namespace

long UtenteDelPari(int connessione) {
    sockaddr_in nostro{}, suo{};
    socklen_t l1 = sizeof nostro, l2 = sizeof suo;
    if (getsockname(connessione, reinterpret_cast<sockaddr*>(&nostro), &l1) != 0 ||
        getpeername(connessione, reinterpret_cast<sockaddr*>(&suo), &l2) != 0 || nostro.sin_family != AF_INET ||
        suo.sin_family != AF_INET)
        return -1;

    Presa presa{socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (presa.fd < 0) return -1;
    // The kernel answers while the request is being sent; the limit only
    // keeps a kernel that never does from holding the transfer.
    timeval limite{2, 0};
    setsockopt(presa.fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);

    const Domanda domanda = DomandaDelPari(nostro, suo);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(presa.fd, &domanda, sizeof domanda, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        ssize_t(sizeof domanda))
        return -1;

    alignas(nlmsghdr) char risposta[8192];
    sockaddr_nl mittente{};
    socklen_t lm = sizeof mittente;
    ssize_t n;
    do {
        lm = sizeof mittente;
        n = recvfrom(presa.fd, risposta, sizeof risposta, MSG_TRUNC, reinterpret_cast<sockaddr*>(&mittente), &lm);
    } while (n < 0 && errno == EINTR);
    // Only the kernel speaks for a socket, and only in full.
    if (n <= 0 || size_t(n) > sizeof risposta || mittente.nl_pid != 0) return -1;
    return UidNellaRisposta(risposta, size_t(n), domanda.intestazione.nlmsg_seq, nostro, suo);
}
