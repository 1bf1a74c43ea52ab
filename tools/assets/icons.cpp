// The desktop icons and the window's own: a red ball swinging on its rope
// under a wall, over the evening sky and the water of the game, in a rounded
// square. Painted afresh at every size (no scaling), so the small one stays
// sharp.
#include <cstdio>
#include <string>

#include "assets.h"

static Img paintIcon(int size) {
    float k = size / 64.0f;  // the design is drawn on a 64 x 64 grid
    Img sky(size, size, rgba(0, 0, 0, 0));
    paintScenery(sky, 50 * k, 3, true);
    // Water below the horizon, darker with depth.
    for (int y = (int)(50 * k); y < size; y++)
        for (int x = 0; x < size; x++) {
            float t = (y - 50 * k) / (14 * k);
            sky.at(x, y) = mix(rgb(0.18f, 0.36f, 0.62f), rgb(0.06f, 0.14f, 0.32f), t > 1 ? 1 : t);
        }
    drawLine(sky, 8 * k, 54 * k, 20 * k, 54 * k, 1.2f * k, rgba(0.6f, 0.8f, 1, 0.6f));
    drawLine(sky, 40 * k, 57 * k, 54 * k, 57 * k, 1.2f * k, rgba(0.6f, 0.8f, 1, 0.5f));

    // The rounded square cuts the sky out of a transparent picture.
    Img shape(size, size, rgba(0, 0, 0, 0));
    fillRoundRect(shape, 2 * k, 2 * k, 62 * k, 62 * k, 11 * k, rgb(1, 1, 1));
    Img img(size, size, rgba(0, 0, 0, 0));
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            Rgba c = sky.at(x, y);
            c.a = shape.at(x, y).a;
            img.at(x, y) = c;
        }
    strokeRoundRect(img, 2.5f * k, 2.5f * k, 61.5f * k, 61.5f * k, 10.5f * k, 1.0f * k, rgba(0, 0, 0, 0.5f));

    // The wall, the rope hooked onto it, and the ball.
    drawLine(img, 7 * k, 14 * k, 50 * k, 7 * k, 6.5f * k, rgb(0.20f, 0.16f, 0.14f));
    drawLine(img, 7 * k, 14 * k, 50 * k, 7 * k, 4.0f * k, rgb(0.86f, 0.78f, 0.62f));
    drawLine(img, 21 * k, 12 * k, 37 * k, 33 * k, 2.2f * k, rgb(0.20f, 0.16f, 0.10f));
    drawLine(img, 21 * k, 12 * k, 37 * k, 33 * k, 1.2f * k, rgb(0.98f, 0.90f, 0.60f));
    fillCircle(img, 21 * k, 12 * k, 2.0f * k, rgb(0.25f, 0.25f, 0.28f));
    paintBall(img, 38 * k, 34 * k, 0.50f * k, 0);

    return img;
}

int genIcons(const std::string &root) {
    static const int sizes[] = {48, 128, 256};
    int bad = 0;
    for (int s : sizes) {
        char name[64];
        std::snprintf(name, sizeof name, "icons/tarnwick-%d.png", s);
        bad |= writePng(root + name, paintIcon(s));
    }
    // The window's icon: a picture and its mask, as the game reads them.
    Img window = paintIcon(64);
    bad |= writePicture(root + "graphics/ui/icon.png", window);
    bad |= writeMask(root + "graphics/ui/icon_mask.png", window);
    return bad;
}
