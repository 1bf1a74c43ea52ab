// How many times faster than real time the game's clocks run: the client's
// frame clock and the server's timers (join and silence time-outs, the
// pause before the first turn). Always 1 for players. Tests set
// TARNWICK_TIME_SCALE to a whole number from 1 to 50 to play whole games in
// a fraction of the time: what happens in a game is counted in frames, so
// the outcome is the same at any scale.
#pragma once

// Read once, on first use; 1 when the variable is unset or not such a number.
int timescale_factor();

// The value of TARNWICK_TIME_SCALE as timescale_factor reads it (for tests).
int timescale_parse(const char *text);
