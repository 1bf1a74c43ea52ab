// Shared declarations of the asset generator: the fonts it renders with and
// the painters of each group of files. gen_assets.cpp calls the three
// generators; the menu painter reuses the ball and weapon painters.
#pragma once

#include <string>

#include "canvas.h"

struct Fonts {
    Font *sans, *sansBold, *mono, *monoBold, *condBold;
};

// Each writes its files below root (which ends in '/'); 0 on success.
int genPictures(const std::string &root, const Fonts &fonts);
int genMenus(const std::string &root, const Fonts &fonts);
int genSounds(const std::string &root);
int genIcons(const std::string &root);  // the desktop icons (root/icons/tarnwick-<size>.png) and the window icon

// Painters shared between files. (cx, cy) is the centre, s the scale
// (1 = drawn to fill a 64 x 64 picture).
void paintBall(Img &img, float cx, float cy, float s, int team);
void paintZooka(Img &img, float cx, float cy, float s);
void paintGrenade(Img &img, float cx, float cy, float s);
void paintDynamite(Img &img, float cx, float cy, float s);
void paintCluster(Img &img, float cx, float cy, float s);
void paintClusterFragment(Img &img, float cx, float cy, float s);
void paintHamster(Img &img, float cx, float cy, float s, int frame);
void paintBee(Img &img, float cx, float cy, float s, int frame);
void paintCrate(Img &img, float cx, float cy, float s, bool tinted);

// The evening sky with hills used behind the world and the menus; the
// picture is w x h and repeats seamlessly sideways. horizon is the row of
// the water line.
void paintScenery(Img &img, float horizon, unsigned seed, bool moon);

// A fixed-seed generator: the same files on every run.
struct Rng {
    unsigned long long s;
    explicit Rng(unsigned long long seed) : s(seed * 2654435761ull + 1) {}
    unsigned next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (unsigned)(s >> 16);
    }
    float uniform() { return (next() & 0xffffff) / 16777216.0f; }  // [0, 1)
};
