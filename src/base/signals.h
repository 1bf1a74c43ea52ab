// The signals that ask a long-running program to stop.
#pragma once

#include <initializer_list>

// Calls handler on each of these signals (no flags: an interrupted wait
// returns EINTR, so the loop sees the request at once).
void signals_catch(void (*handler)(int), std::initializer_list<int> signals);
