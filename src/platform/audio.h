// Sound effects over SDL2_mixer; a null chunk is silence.
#pragma once

struct Mix_Chunk;

int audio_init();
// Whether the mixer is open (sounds load only then).
bool audio_isOpen();
void audio_cleanup();
Mix_Chunk *audio_loadWAV(const char *path);
void audio_unloadWAV(Mix_Chunk *chunk);
void audio_play(Mix_Chunk *chunk);
// The mixer's volume (0-128) for snd_volume (0-100) and snd_mute.
int audio_mixerVolume(int volume, int mute);
// Applies snd_volume and snd_mute to the open mixer (nothing without one).
// Setting either variable calls it, so a change is heard at once.
void audio_applyVolume();
// Hears the sound variables (shell_registerCommands, before the configuration).
void audio_registerCommands();
