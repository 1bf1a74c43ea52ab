// SDL_net underneath the wire module: used by the server's serving threads
// and the game client's network thread and senders.
#include "net/sdl_socket.h"

#include <SDL/SDL.h>

#include <csignal>

int net_init() {
    if (SDLNet_Init() < 0) return 1;
    // A peer that closed its end must not kill the process on our next send.
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

void net_cleanup() { SDLNet_Quit(); }

int net_receive(TCPsocket sock, NetReader *r) {
    for (;;) {
        int done = 0;
        int e = net_readerNext(r, &done);
        if (e != NET_OK || done) return e;
        int room = 0;
        char *space = net_readerSpace(r, &room);
        int n = SDLNet_TCP_Recv(sock, space, room);
        if (n <= 0) return NET_CLOSED;
        net_readerFilled(r, n);
    }
}

int net_send(TCPsocket sock, const char *data, int len, int timeoutMs) {
    if (!sock) return 1;
    Uint32 start = SDL_GetTicks();
    while (len > 0) {
        int n = SDLNet_TCP_Send(sock, data, len);
        if (n <= 0) return 1;
        if (n > len) n = len;
        data += n;
        len -= n;
        if (len > 0 && timeoutMs > 0 && SDL_GetTicks() - start >= (Uint32)timeoutMs) return 1;
    }
    return 0;
}

int net_sendMessage(TCPsocket sock, const NetMessage *m, int timeoutMs) {
    return net_send(sock, m->data, m->len, timeoutMs);
}
