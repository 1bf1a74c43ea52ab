// Map files for measuring: the two shapes of large map a player may make.
//   wide   about 2,900 walls of 20 to 200 units spread over 20,000 x 2,000
//          (floors, walls, slopes), balls spawning on the floors;
//   dense  as many short walls (2 to 12 units) as a 64 KiB file holds,
//          packed into 190 x 100 units, balls spawning above the heap;
//   packed the most walls a map file can hold (about 6,500: one digit per
//          coordinate), all within 10 x 10 units, every one of them
//          under the balls that land on the heap.
// Both are ordinary map files (name, description, count, elements) that
// map_parse accepts; the same seed gives the same bytes. Header only: the
// benchmarks, the tests and the mapgen tool include it.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace mapgen {

const std::size_t fileMax = 65536;

struct Element {
    int kind, x1, y1, x2, y2;
};

inline std::string elementLine(const Element &e) {
    char line[80];
    std::snprintf(line, sizeof line, "%d %d %d %d %d\n", e.kind, e.x1, e.y1, e.x2, e.y2);
    return line;
}

// The file: the fixed elements first (game types, view, area, spawns), then
// as many walls as fit into the file limit and the count asked for.
inline std::string assemble(const std::string &name, const std::string &description,
                            const std::vector<Element> &fixed, const std::vector<Element> &walls) {
    std::string head, body;
    for (const Element &e : fixed) head += elementLine(e);
    std::size_t n = 0;
    for (; n < walls.size(); n++) {
        std::string line = elementLine(walls[n]);
        std::size_t count = fixed.size() + n + 1;
        std::size_t size = name.size() + description.size() + 2 + std::to_string(count).size() + 1 + head.size() +
                           body.size() + line.size();
        if (size > fileMax) break;
        body += line;
    }
    return name + "\n" + description + "\n" + std::to_string(fixed.size() + n) + "\n" + head + body;
}

inline std::string wide(unsigned seed, int count = 2900) {
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    std::vector<Element> walls, floors;
    while ((int)walls.size() < count) {
        int x = uni(-10000, 9800), y = uni(50, 2000), l = uni(20, 200);
        int kind = rng() % 40 == 0 ? 6 : 0;
        switch (rng() % 7) {
        case 0:
        case 1:
        case 2: // floor
            walls.push_back({kind, x, y, x + l, y});
            if (kind == 0) floors.push_back(walls.back());
            break;
        case 3: walls.push_back({kind, x, y, x, y + l}); break;
        case 4: walls.push_back({kind, x, y, x + l, y + uni(-l, l) / 2 + 1}); break; // slope
        case 5: walls.push_back({kind, x, y, x + uni(1, 10), y + l}); break;          // steep
        default: walls.push_back({kind, x, y, x + l, y - uni(1, l)}); break;
        }
    }
    std::vector<Element> fixed = {{2, 1, 1, 1, 0}, {4, -10100, 0, 10100, 2400}, {3, -9000, 300, 9000, 1900}};
    for (int i = 0; i < 32 && !floors.empty(); i++) {
        const Element &f = floors[(std::size_t)i * floors.size() / 32];
        fixed.push_back({1, (f.x1 + f.x2) / 2, f.y1 + 10, 0, 0});
    }
    return assemble("Wide", "About 2900 walls spread over 20000 units.", fixed, walls);
}

inline std::string dense(unsigned seed) {
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    std::vector<Element> walls;
    // More than the file can hold; assemble keeps what fits.
    while (walls.size() < 8000) {
        int x = uni(10, 175), y = uni(10, 95), l = uni(2, 12);
        int kind = rng() % 60 == 0 ? 6 : 0;
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: walls.push_back({kind, x, y, x + l, y}); break;
        case 3:
        case 4: walls.push_back({kind, x, y, x, y + l}); break;
        case 5: walls.push_back({kind, x, y, x + l, y + uni(1, l)}); break;
        case 6: walls.push_back({kind, x, y, x + l, y - uni(1, l) / 2 - 1}); break;
        default: walls.push_back({kind, x, y, x + uni(1, 3), y + l}); break; // steep
        }
    }
    std::vector<Element> fixed = {{2, 1, 1, 1, 0}, {4, -150, 0, 340, 400}, {3, 20, 140, 170, 260}};
    // Three rows of eight balls above the heap.
    for (int row = 0; row < 3; row++)
        for (int i = 0; i < 8; i++) fixed.push_back({1, 15 + i * 22 + row * 8, 130 + row * 30, 0, 0});
    return assemble("Dense", "Short walls packed as tightly as a map file holds.", fixed, walls);
}

inline std::string packed(unsigned seed) {
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    std::vector<Element> walls;
    // More than the file can hold; assemble keeps what fits.
    while (walls.size() < 8000) {
        int x1 = uni(0, 9), y1 = uni(0, 9), x2 = uni(0, 9), y2 = uni(0, 9);
        if (x1 == x2 && y1 == y2) continue;
        walls.push_back({0, x1, y1, x2, y2});
    }
    // A floor and two side walls keep the balls by the heap (none drowns).
    std::vector<Element> fixed = {{2, 1, 1, 1, 0},       {4, -150, 0, 160, 300},  {3, -100, 100, 100, 200},
                                  {0, -60, 0, 70, 0},     {0, -60, 0, -60, 150},   {0, 70, 0, 70, 150}};
    // Balls in four columns over the heap: they land on it, or roll off it
    // and lie against it.
    for (int column = 0; column < 4; column++)
        for (int i = 0; i < 6; i++) fixed.push_back({1, -2 + column * 4, 30 + i * 22, 0, 0});
    return assemble("Packed", "The most walls a map holds, in ten by ten units.", fixed, walls);
}

} // namespace mapgen
