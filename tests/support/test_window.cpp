// See test_window.h.
#include "support/test_window.h"

#include "render/game_textures.h"
#include "platform/video.h"
#include "ui/console_panel.h"
#include "ui/ui.h"

bool test_openGameWindow(int w, int h, bool menus) {
    // Textures belong to the window's context: released before it goes.
    if (menus)
        ui_unloadTextures();
    else
        render_unloadGameTextures();
    console_unloadTextures();
    if (video_openWindow(w, h, 0)) return false;
    video_setupOGL(w, h);
    console_loadTextures();
    if (menus)
        ui_loadTextures();
    else
        render_loadGameTextures();
    return true;
}
