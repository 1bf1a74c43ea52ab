// Sound output (SDL2_mixer): opens the mixer at start, loads WAV effects, plays each on
// the first free channel. Without a sound device every load fails and every
// play is silent; the game goes on.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/paths.h"
#include "console/commands.h"
#include "console/console.h"

static bool opened;

bool audio_isOpen() { return opened; }

int audio_init() {
    console_print("Initializing audio...");
    // The game goes on without sound; the reason is SDL's.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        console_print("^1FAILED!!!");
        console_print("  audio: no sound device: %s", SDL_GetError());
        return 1;
    }
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
        console_print("^1FAILED!!!");
        console_print("  audio: couldn't open the sound device: %s", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 1;
    }
    opened = true;
    audio_applyVolume();
    console_print("^2DONE");
    return 0;
}

void audio_cleanup() {
    console_print("Cleaning audio...");
    if (opened) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        opened = false;
    }
    console_print("^2DONE");
}

Mix_Chunk *audio_loadWAV(const char *path) {
    Mix_Chunk *chunk = nullptr;
    if (opened) {
        SDL_RWops *rw = SDL_RWFromFile(paths_data(path).text, "rb");
        if (rw) chunk = Mix_LoadWAV_RW(rw, 1);
    }
    if (!chunk) console_print("  audio: could not load %s.", path);
    return chunk;
}

void audio_unloadWAV(Mix_Chunk *chunk) {
    if (chunk) Mix_FreeChunk(chunk);
}

int audio_mixerVolume(int volume, int mute) {
    if (mute) return 0;
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    return (volume * MIX_MAX_VOLUME + 50) / 100;
}

void audio_applyVolume() {
    if (!opened) return;
    int v = audio_mixerVolume(commands_snd_volume, commands_snd_mute);
    Mix_Volume(-1, v);
    Mix_VolumeMusic(v);
}

static void volumeChanged(const char *) { audio_applyVolume(); }

void audio_registerCommands() {
    commands_watch("snd_volume", volumeChanged);
    commands_watch("snd_mute", volumeChanged);
}

void audio_play(Mix_Chunk *chunk) {
    if (chunk) Mix_PlayChannel(-1, chunk, 0);
}
