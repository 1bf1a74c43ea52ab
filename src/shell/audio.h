// Sound effects over SDL_mixer; a null chunk is silence.
#pragma once

struct Mix_Chunk;

int audio_init();
void audio_cleanup();
Mix_Chunk *audio_loadWAV(const char *path);
void audio_unloadWAV(Mix_Chunk *chunk);
void audio_play(Mix_Chunk *chunk);
