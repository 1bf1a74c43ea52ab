// The world of a single-game program (see program_world.h).
#include "record/program_world.h"

World world;
GameEvents game_events;
