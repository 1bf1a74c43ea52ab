// The player's controls: the keys held on the keyboard and a game controller
// become, through their bindings (client/bindings.h), the key-state string of
// one frame of the own turn ("U", "D", "L", "R", the lowest fuse digit held,
// "S" once per press of the rope, "E"; "." for none).
#pragma once

#include <cstddef>

#include "client/keys.h"

// Size of a held-key table, indexed by key id (client/keys.h): keyboard and controller.
#define CONTROLS_KEYS KEY_HELD_COUNT

// Builds the key string of a frame from the held keys. While the player is
// typing (console or chat line open) the game gets "." and the keys stay
// as they are. The rope counts once per press: reading it marks its key
// released in `held`, so it shows again only after a new key-down event;
// the fuse steps (fuse_down, fuse_up) too, one second from `fuse`, the fuse
// time set now.
void controls_keyString(unsigned char (&held)[CONTROLS_KEYS], bool typing, int fuse, char (&out)[8]);
