// The asset generator: paints every picture and synthesises every sound the
// game loads, into <folder>/graphics and <folder>/sounds. Run by
// tools/gen_assets.sh (into data/) and by the data test (into a scratch
// folder, to check that data/ is what the generator makes). Fonts come from
// Debian's fonts-dejavu-core; TARNWICK_FONT_DIR overrides their folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_assets <data folder>\n");
        return 2;
    }
    std::string root = argv[1];
    if (root.empty() || root.back() != '/') root += '/';
    const char *env = std::getenv("TARNWICK_FONT_DIR");
    std::string dir = env && *env ? env : "/usr/share/fonts/truetype/dejavu";
    struct Want {
        const char *file;
        Font **slot;
    };
    Fonts fonts{};
    Want wants[] = {
        {"DejaVuSans.ttf", &fonts.sans},
        {"DejaVuSans-Bold.ttf", &fonts.sansBold},
        {"DejaVuSansMono.ttf", &fonts.mono},
        {"DejaVuSansMono-Bold.ttf", &fonts.monoBold},
        {"DejaVuSansCondensed-Bold.ttf", &fonts.condBold},
    };
    int bad = 0;
    for (const Want &w : wants) {
        std::string path = dir + "/" + w.file;
        *w.slot = fontOpen(path.c_str());
        if (!*w.slot) {
            std::fprintf(stderr, "gen_assets: cannot open the font %s (package fonts-dejavu-core)\n", path.c_str());
            bad = 1;
        }
    }
    if (!bad) {
        bad |= genPictures(root, fonts);
        bad |= genMenus(root, fonts);
        bad |= genSounds(root);
        bad |= genIcons(root);
    }
    for (const Want &w : wants) fontClose(*w.slot);
    if (bad) std::fprintf(stderr, "gen_assets: FAILED\n");
    return bad;
}
