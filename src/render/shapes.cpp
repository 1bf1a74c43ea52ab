/*
 * Draws plain boxes and outlines in immediate mode and sets the projections they are placed by.
 * The 800 x 600 space is widened by the video offsets on both sides: an x offset of 100 shows -100
 * to 900. Each render_pushScreenSpace needs its render_popScreenSpace.
 */
#include "render/shapes.h"

#include <GL/gl.h>

#include "platform/drawing_space.h"

// The winding holds only for x1 < x2 and y1 < y2; swapping one pair turns the faces round.
void render_box(float x1, float y1, float x2, float y2) {
    glBegin(GL_TRIANGLES);
    glVertex2f(x1, y2);
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x1, y2);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glEnd();
}

void render_outline(float x1, float y1, float x2, float y2) {
    glBegin(GL_LINES);
    glVertex2f(x1, y2);
    glVertex2f(x2, y2);
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y2);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glEnd();
}

// Leaves the projection matrix selected, so callers must choose GL_MODELVIEW before moving
// anything.
void render_screenProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-video_xOffset, 800 + video_xOffset, -video_yOffset, 600 + video_yOffset, -1, 1);
}

void render_pushScreenSpace() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-video_xOffset, 800 + video_xOffset, -video_yOffset, 600 + video_yOffset, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void render_popScreenSpace() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void render_beginScreen(float r, float g, float b) {
    glDisable(GL_DEPTH_TEST);
    render_screenProjection();
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
