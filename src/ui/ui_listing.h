// The Host screen's "List on the internet" tick: a hosted game registers
// with the internet server lists (sv_masters) only when it is ticked
// (sv_register). The game also asks the router to forward its port, and
// says in the console what came of it.
#pragma once

#include "ui/ui_layout.h"

static const UiRect ui_layoutListingTick = {10, 330, 12, 40, N_("List on the internet")};

// A click on the Host screen: 1 when it hit the tick.
int ui_listingClick(float x, float y);
void ui_listingDraw();
