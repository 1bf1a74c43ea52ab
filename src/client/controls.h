// The player's controls: the keys held on the keyboard become the key-state
// string of one frame of the own turn ("U", "D", "L", "R", the lowest fuse
// digit held, "S" once per press of Space, "E"; "." for none).
#pragma once

#include <cstddef>

// Size of a held-key table, indexed by key id (client/keys.h).
#define CONTROLS_KEYS 323

// Builds the key string of a frame from the held keys. While the player is
// typing (console or chat line open) the game gets "." and the keys stay
// as they are. Space counts once per press: reading it marks it released
// in `held`, so it shows again only after a new key-down event.
void controls_keyString(unsigned char (&held)[CONTROLS_KEYS], bool typing, char (&out)[8]);
