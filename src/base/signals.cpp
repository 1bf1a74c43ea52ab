/*
 * Installs one handler for several signals by passing the same zeroed sigaction record for each of
 * them.
 */
#include "base/signals.h"

#include <csignal>
#include <cstring>

void signals_catch(void (*handler)(int), std::initializer_list<int> signals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int s : signals) sigaction(s, &action, nullptr);
}
