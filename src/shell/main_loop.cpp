// The 50 Hz main loop: events, one game step and its drawing (or one menu
// frame), the console panel on top, the swap, the movie frames and the
// frame-time report. main() runs it between the window's start and end.

#include "base/paths.h"
#include "base/timescale.h"
#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "render/client_render.h"
#include "server/replay_feeder.h"
#include "shell/input.h"
#include "platform/pacer.h"
#include "shell/shell.h"
#include "platform/video.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_replays.h"

// A window in the background is drawn on one frame of this many; a
// minimised one not at all. The game itself runs every frame either way.
static const int backgroundDrawEvery = 10;
// Passes left out between two frames of a game that holds still: on a
// software renderer each frame is a full screen of pixels, and a turn
// spent waiting is most of a game.
static const int stillGameSkips = 5;

int shell_run() {
    static int counter;  // movie frames seen; never reset during the run
    int frames = 0;
    int pass = 0;
    long long start = pacer_now();
    for (;;) {
        if (ui_quitNow) break;
        // A frame is 20 ms of game time; tests may run the clock faster,
        // and a recording watched faster runs it faster too.
        misc_waitFrame(20000 / (timescale_factor() * feeder_speed()));
        if (commands_db_frametime) start = pacer_now();
        input_processEvents();

        pass++;
        // A faster clock (tests) still draws at the real 50 Hz: the frames
        // between are played, not shown, except where an event came in (a
        // screenshot shows what the keys before it did).
        int every = timescale_factor();
        static int drawnEvents;
        int nowEvents = input_eventCount();
        bool due = pass % every == 0 || nowEvents != drawnEvents;
        bool draw = !video_minimised() && due && (video_focused() || pass / every % backgroundDrawEvery == 0);
        if (draw) drawnEvents = nowEvents;
        // A menu that nothing changes is not drawn again: on a software
        // renderer each frame is a full screen of pixels. It is drawn on
        // every event (a key, the pointer, the window exposed), while the
        // console or a typing cursor is up, and at least every fifth pass
        // (the server list's answers, a blinking cursor, the bots' note).
        // (Counted on the passes a faster clock may draw: an event between
        // them is seen on the next.)
        // A game where nothing moves but the water and the clocks is drawn
        // on every sixth pass (decided below, after its frame is played):
        // its waves then roll slower and its timer counts in larger steps.
        // Whatever moves, any event, and the frame after are drawn on every
        // pass.
        static int events, quietPasses;
        bool calm = false;
        if (due) {
            int seen = input_eventCount();
            calm = !console_active && seen == events;
            bool menuStill = !ui_clientRunning && calm && !ui_typing() && quietPasses < 4;
            events = seen;
            if (draw && menuStill) {
                quietPasses++;
                draw = false;
            } else if (draw && !ui_clientRunning) {
                quietPasses = 0;
            }
        }
        if (!ui_clientRunning) ui_menuFrame();
        // Both drawers below clear the whole window themselves.
        if (ui_clientRunning) {
            // Another thread reading the World (the bots' starter) never sees
            // half a frame. What was received is applied even while a
            // playback holds the game (an error, the server's leaving).
            client_lock();
            client_applyReceived();
            // A playback may hold the game (paused) or hurry it (skipping).
            for (int i = ui_replaysFramesPerPass(); i > 0; i--)
                client_gameFrame(input_keys, console_active || console_chatterActive);
            if (draw) {
                // A movie being recorded keeps its steady frame rate.
                if (calm && !console_chatterActive && !commands_vd_bmpmovie && quietPasses < stillGameSkips &&
                    client_render_still()) {
                    quietPasses++;
                    draw = false;
                } else {
                    quietPasses = 0;
                }
            }
            if (draw) {
                client_render_draw();
                // The result and error screens fill the window: no chat over them.
                if (!client_render_covers()) console_messagesDraw();
                if (ui_replaysPlaying()) ui_replaysDrawOverlay();
            }
            client_unlock();
            ui_clientFrame();
        } else if (draw) {
            ui_render_draw();
        }
        if (!draw) continue;
        if (console_active) console_draw();
        video_swap();

        if (commands_vd_bmpmovie) {
            if (counter % 2 == 0) {
                char name[81];
                misc_format(name, "movie%.5d.bmp", counter / 2);
                video_takeScreenshot(paths_output(name).text);
            }
            counter++;
        }
        if (commands_db_frametime) {
            frames++;
            if (frames >= 60) {
                frames = 0;
                console_print("frametime: %d", (int)((pacer_now() - start) / 1000));
            }
        }
    }
    // A game still running is closed before the window goes.
    if (ui_clientRunning) client_cleanup();
    return 0;
}
