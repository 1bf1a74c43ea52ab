// The Host screen's "List on the internet" tick (see ui_listing.h). The
// menus call these from ui.cpp and ui_render.cpp, on the main thread.
#include "ui/ui_listing.h"

#include <GL/gl.h>

#include "console/commands.h"
#include "render/readable.h"

int ui_listingClick(float x, float y) {
    const UiRect &r = ui_layoutListingTick;
    if (x < r.left || x > r.right || y < r.bottom || y > r.top) return 0;
    commands_sv_register = !commands_sv_register;
    return 1;
}

void ui_listingDraw() {
    const UiRect &r = ui_layoutListingTick;
    const RenderRgb gold{1.0f, 0.78f, 0.30f}, text{0.93f, 0.90f, 0.97f};
    render_plate(r.left, r.bottom, r.right, r.top, 0.85f);
    // The box, ticked or not.
    float b = r.bottom + 6, t = r.top - 6, l = r.left + 8, rr = l + (t - b);
    glDisable(GL_TEXTURE_2D);
    glColor4f(gold.r, gold.g, gold.b, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(l, b);
    glVertex2f(rr, b);
    glVertex2f(rr, t);
    glVertex2f(l, t);
    glEnd();
    if (commands_sv_register) {
        glLineWidth(3);
        glBegin(GL_LINE_STRIP);
        glVertex2f(l + 3, b + 8);
        glVertex2f(l + 7, b + 3);
        glVertex2f(rr - 2, t - 2);
        glEnd();
        glLineWidth(1);
    }
    glColor4f(1, 1, 1, 1);
    render_text(tr(r.caption), rr + 10, r.bottom + 4, RENDER_TEXT_W, RENDER_TEXT_H, commands_sv_register ? gold : text);
}
