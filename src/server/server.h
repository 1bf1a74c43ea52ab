// The game server: dedicated (main thread), hosted or practice (own thread).
#pragma once

#include <SDL/SDL.h>

extern SDL_sem *server_semUI;

int server_thread(int mode);
