// The letter-box offsets of the drawing space, the upside-down turn of a
// screenshot, and (with a display) a real screenshot's file: 24-bit, true
// colours, top row first on screen.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/textures.h"
#include "platform/video.h"

TEST(VideoOffsets, WideTallAndFourThirdsWindows) {
    struct Case {
        int w, h;
        float x, y;
    } cases[] = {
        {1280, 720, 133.333333f, 0}, {1280, 1024, 0, 20}, {800, 600, 0, 0}, {1024, 768, 0, 0},
        {640, 480, 0, 0},           {1600, 900, 133.333333f, 0}, {600, 800, 0, 233.333333f},
    };
    for (const Case &c : cases) {
        float x = -1, y = -1;
        video_computeOffsets(c.w, c.h, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(y, c.y, 1e-3) << c.w << "x" << c.h;
    }
    // 1280 x 720: the 800 x 600 picture spans 960 pixels, bands of 160.
    float x, y;
    video_computeOffsets(1280, 720, &x, &y);
    EXPECT_NEAR(x / (800 + 2 * x) * 1280, 160.0, 1e-3);
}

TEST(VideoFlip, OddHeightKeepsMiddleRow) {
    // Five rows of two bytes: 0,1,2,3,4.
    std::vector<unsigned char> p = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    ASSERT_EQ(video_flipRows(p.data(), 2, 5), 0);
    EXPECT_EQ(p, (std::vector<unsigned char>{4, 4, 3, 3, 2, 2, 1, 1, 0, 0}));
    std::vector<unsigned char> one = {7, 8};
    ASSERT_EQ(video_flipRows(one.data(), 2, 1), 0);
    EXPECT_EQ(one, (std::vector<unsigned char>{7, 8}));
}

TEST(VideoScreenshot, FileHoldsTheWindowUprightInTrueColours) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    const int w = 64, h = 47;  // odd height
    ASSERT_EQ(video_openWindow(w, h, 0), 0);
    video_pinDriver();
    video_setupOGL(w, h);
    EXPECT_EQ(video_width(), w);
    EXPECT_EQ(video_height(), h);
    // Bottom 10 rows pure red, the rest pure blue.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    video_swap();
    // F12's PNG and the movie frames' BMP (chosen by the name's ending).
    std::string png = ::testing::TempDir() + "shot.png", bmp = ::testing::TempDir() + "shot.bmp";
    std::remove(png.c_str());
    std::remove(bmp.c_str());
    ASSERT_EQ(video_takeScreenshot(png.c_str()), 0);
    ASSERT_EQ(video_takeScreenshot(bmp.c_str()), 0);
    SDL_Quit();

    for (const std::string &path : {png, bmp}) {
        SCOPED_TRACE(path);
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> b(1 << 20);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        std::fclose(f);
        ASSERT_GT(b.size(), 54u);
        if (path == png)
            EXPECT_EQ(std::string((const char *)b.data() + 1, 3), "PNG");
        else
            EXPECT_EQ(b[28], 24);  // 24 bits a pixel
        BmpPicture pic{};
        ASSERT_EQ(textures_parsePicture(b.data(), b.size(), &pic), 0);
        EXPECT_EQ(pic.width, w);
        EXPECT_EQ(pic.height, h);
        // Bottom row first once read: red there, blue at the top.
        size_t stride = (size_t)w * 3;
        const unsigned char *bottom = pic.pixels, *top = pic.pixels + stride * (h - 1);
        EXPECT_EQ(bottom[0], 0);    // blue byte
        EXPECT_EQ(bottom[2], 255);  // red byte
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(top[2], 0);
        EXPECT_EQ(pic.pixels[stride * 9 + 2], 255);
        EXPECT_EQ(pic.pixels[stride * 10 + 2], 0);
        textures_freePicture(&pic);
    }
}
