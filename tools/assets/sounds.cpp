// The eighteen sound effects, synthesised: oscillators, filtered noise from a
// fixed-seed generator and simple envelopes, written as 16-bit mono PCM at
// 22050 samples a second (the rate the game opens the mixer with). Called
// by gen_assets.cpp.
#include <cmath>
#include <vector>

#include "assets.h"

static const int kRate = 22050;
static const double kTau = 6.283185307179586;

using Wave = std::vector<float>;

// Zero-filled because the generators below add into the buffer rather than overwrite it, which
// lets layers stack. The length is truncated to whole samples.
static Wave silence(double seconds) { return Wave((size_t)(seconds * kRate), 0.0f); }

// Peak to the given level, with a short fade at both ends against clicks.
static void finish(Wave &w, float peak) {
    float m = 0;
    for (float s : w) m = std::fmax(m, std::fabs(s));
    // An all-zero buffer is left alone, as there is no peak to divide by.
    if (m > 0)
        for (float &s : w) s *= peak / m;
    // 4 ms is 88 samples. The quarter-length cap keeps the two ramps apart in very short buffers,
    // and an empty buffer gives a fade of 0, so the loop never indexes it.
    size_t fade = std::min(w.size() / 4, (size_t)(0.004 * kRate));
    for (size_t i = 0; i < fade; i++) {
        float k = (float)i / fade;
        w[i] *= k;
        w[w.size() - 1 - i] *= k;
    }
}

// Second-order filter with coefficients already divided by a0. The last two inputs and outputs are
// kept between calls, so one instance must process one signal, in sample order. Initialising with
// five coefficients leaves that history at zero.
struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older slot is filled first; swapping the order would put the same value in both.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Gain is 1 at the centre frequency and 0 at DC, and a higher q narrows the band. freq has to stay
// below kRate / 2, here 11025 Hz.
static Biquad bandpass(double freq, double q) {
    double w = kTau * freq / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    Biquad b{alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
    return b;
}

// The b coefficients sum to the same value as 1 + a1 + a2, so gain at DC is 1 and low frequencies
// keep their level whatever the cutoff.
static Biquad lowpass(double freq, double q) {
    double w = kTau * freq / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    Biquad b{(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    return b;
}

// Each call advances the generator, so adding, removing or reordering draws changes the noise that
// follows in that sound. Other sounds have their own seed and are not affected.
static float noise(Rng &rng) { return rng.uniform() * 2 - 1; }

// A decaying sum of partials: bells, metal, wood.
static void partials(Wave &w, double start, const double *freqs, const double *amps, const double *decays,
                     int n) {
    size_t s0 = (size_t)(start * kRate);
    for (size_t i = s0; i < w.size(); i++) {
        double t = (double)(i - s0) / kRate;
        double v = 0;
        for (int k = 0; k < n; k++) v += amps[k] * std::exp(-t / decays[k]) * std::sin(kTau * freqs[k] * t);
        w[i] += (float)v;
    }
}

// A sine whose pitch glides exponentially from f0 to f1 over the sound.
static void glide(Wave &w, double start, double length, double f0, double f1, double attack, double decay,
                  double amp, double vibratoHz = 0, double vibratoDepth = 0) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)(length * kRate);
    double phase = 0;
    for (size_t i = 0; i < n && s0 + i < w.size(); i++) {
        double t = (double)i / kRate, u = t / length;
        // Equal times give equal pitch ratios: from 140 to 55 Hz, the halfway point is about 88
        // Hz, not 97.5.
        double f = f0 * std::pow(f1 / f0, u) * (1 + vibratoDepth * std::sin(kTau * vibratoHz * t));
        // Phase is accumulated step by step because the frequency keeps changing; computing
        // sin(kTau * f * t) directly would bend the pitch away from f.
        phase += kTau * f / kRate;
        // The decay already runs during the attack, so the envelope tops out slightly below amp.
        double env = (t < attack ? t / attack : 1) * std::exp(-t / decay);
        w[s0 + i] += (float)(amp * env * std::sin(phase));
    }
}

static Wave thud() {  // a swinging ball hits something
    Wave w = silence(0.18);
    Rng rng(101);
    glide(w, 0, 0.18, 140, 55, 0.002, 0.05, 1.0);
    Biquad lp = lowpass(900, 0.7);
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / kRate;
        // The filtered noise fades with a 15 ms time constant against 50 ms for the tone, so it
        // colours only the impact.
        w[i] += (float)(0.6 * std::exp(-t / 0.015) * lp.run(noise(rng)));
    }
    finish(w, 0.85f);
    return w;
}

static Wave bounce() {  // a ball bounces off a wall
    Wave w = silence(0.14);
    Rng rng(102);
    glide(w, 0, 0.14, 260, 150, 0.001, 0.04, 1.0);
    // An octave above the main tone and decaying twice as fast, so the sound dulls as it fades.
    glide(w, 0, 0.14, 520, 300, 0.001, 0.02, 0.3);
    Biquad bp = bandpass(2500, 1.5);
    for (size_t i = 0; i < w.size() && i < 200; i++) w[i] += (float)(0.5 * bp.run(noise(rng)) * (1 - i / 200.0));
    finish(w, 0.55f);
    return w;
}

static Wave tink() {  // a weapon bounces: metal
    Wave w = silence(0.22);
    const double f[] = {1870, 2710, 4180, 5620}, a[] = {1, 0.6, 0.4, 0.2}, d[] = {0.06, 0.04, 0.025, 0.015};
    partials(w, 0, f, a, d, 4);
    finish(w, 0.6f);
    return w;
}

// Noise through a band-pass filter whose centre glides from f0 to f1; the
// envelope rises for attack seconds and then decays with the time constant.
static void sweptNoise(Wave &w, Rng &rng, double start, double length, double f0, double f1, double q,
                       double attack, double decay, double amp) {
    size_t s0 = (size_t)(start * kRate), n = (size_t)(length * kRate);
    Biquad bp = bandpass(f0, q);
    for (size_t i = 0; i < n && s0 + i < w.size(); i++) {
        double t = (double)i / kRate;
        // The coefficients are rebuilt for every sample, and the history is carried over from the
        // old filter. Without those copies each sample would meet an empty filter and come out as
        // scaled, unfiltered noise.
        Biquad next = bandpass(f0 * std::pow(f1 / f0, t / length), q);
        next.x1 = bp.x1;
        next.x2 = bp.x2;
        next.y1 = bp.y1;
        next.y2 = bp.y2;
        bp = next;
        // Unlike in glide, the decay is timed from the end of the attack, so both branches meet at
        // 1.
        double env = (t < attack ? t / attack : std::exp(-(t - attack) / decay));
        w[s0 + i] += (float)(amp * env * bp.run(noise(rng)));
    }
}

static Wave ropeShot() {  // the rope flies out: a rising zip
    Wave w = silence(0.30);
    Rng rng(103);
    sweptNoise(w, rng, 0, 0.30, 700, 4500, 4, 0.03, 0.09, 1.0);
    glide(w, 0, 0.22, 380, 1500, 0.01, 0.08, 0.35);
    finish(w, 0.7f);
    return w;
}

static Wave hook() {  // the hook bites into a wall
    Wave w = silence(0.22);
    Rng rng(104);
    // There is no bounds check here: the buffer must stay longer than 300 samples.
    for (size_t i = 0; i < 300; i++) w[i] += (float)(noise(rng) * (1 - i / 300.0));
    const double f[] = {930, 1410, 2330, 3150}, a[] = {0.8, 0.7, 0.45, 0.25}, d[] = {0.05, 0.035, 0.02, 0.012};
    // The 4 ms delay equals the fade-in of finish, so the strike of the metal is not softened by
    // it.
    partials(w, 0.004, f, a, d, 4);
    glide(w, 0, 0.08, 160, 90, 0.001, 0.025, 0.6);
    finish(w, 0.75f);
    return w;
}

static Wave squeak(double f0, double peak, double f1, double length, double vib) {  // a hamster
    // The extra 20 ms of silence takes the closing fade, leaving the squeak's own ending
    // untouched.
    Wave w = silence(length + 0.02);
    size_t n = (size_t)(length * kRate);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double u = (double)i / n;
        // Up to the peak pitch in the first third, then down.
        double f = u < 0.33 ? f0 + (peak - f0) * (u / 0.33) : peak + (f1 - peak) * ((u - 0.33) / 0.67);
        // u * length is the time in seconds, so vib is in Hz; the depth is 3%.
        f *= 1 + 0.03 * std::sin(kTau * vib * u * length);
        phase += kTau * f / kRate;
        double env = std::sin(3.14159265 * u);
        // The harmonics share one phase and stay locked together through the glide. With the
        // highest peak used, 3300 Hz, the third reaches about 10200 Hz including vibrato, still
        // under the 11025 Hz limit.
        w[i] += (float)(env * (std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
    }
    finish(w, 0.55f);
    return w;
}

static Wave boom() {  // explosion: a thump, a roar that darkens, some crackle
    Wave w = silence(1.4);
    Rng rng(105);
    glide(w, 0, 0.6, 90, 32, 0.003, 0.18, 1.2);
    Biquad lp = lowpass(3000, 0.8);
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / kRate;
        // The cutoff falls from 3000 Hz towards 200 Hz and is near 1230 Hz after 0.12 s. The
        // filter history is carried over as in sweptNoise.
        double cutoff = 200 + 2800 * std::exp(-t / 0.12);
        Biquad next = lowpass(cutoff, 0.8);
        next.x1 = lp.x1;
        next.x2 = lp.x2;
        next.y1 = lp.y1;
        next.y2 = lp.y2;
        lp = next;
        double env = (t < 0.008 ? t / 0.008 : 1) * std::exp(-t / 0.35);
        w[i] += (float)(1.1 * env * lp.run(noise(rng)));
        if (t > 0.05 && t < 0.7 && rng.uniform() < 0.0015) {  // crackle
            // Each crackle is written ahead of the main loop, which later adds the roar to the
            // same samples; bursts may overlap. Its noise comes from the same generator, so a
            // crackle also shifts the roar that follows.
            for (int k = 0; k < 40 && i + k < w.size(); k++) w[i + k] += (float)(0.5 * std::exp(-k / 8.0) * noise(rng));
        }
    }
    finish(w, 0.95f);
    return w;
}

static Wave jump() {  // a springy hop
    Wave w = silence(0.22);
    // The 28 Hz vibrato gives about six wobbles within the hop; the octave layer below has none.
    glide(w, 0, 0.22, 190, 560, 0.004, 0.09, 1.0, 28, 0.04);
    glide(w, 0, 0.22, 380, 1120, 0.004, 0.05, 0.25);
    finish(w, 0.6f);
    return w;
}

static Wave throwSound() {  // a whoosh
    Wave w = silence(0.32);
    Rng rng(106);
    sweptNoise(w, rng, 0, 0.32, 2200, 500, 2.5, 0.09, 0.08, 1.0);
    finish(w, 0.65f);
    return w;
}

static Wave splash() {  // into the water, with bubbles
    Wave w = silence(0.75);
    Rng rng(107);
    sweptNoise(w, rng, 0, 0.5, 3500, 700, 0.9, 0.01, 0.12, 1.0);
    for (int b = 0; b < 9; b++) {
        // These draws come after those of the sweep, so changing the sweep's length also moves and
        // retunes the bubbles.
        double start = 0.08 + rng.uniform() * 0.5, f = 500 + rng.uniform() * 700;
        glide(w, start, 0.06, f, f * 1.8, 0.003, 0.02, 0.25);
    }
    finish(w, 0.75f);
    return w;
}

static Wave chat() {  // two soft bell tones
    Wave w = silence(0.45);
    const double f1[] = {880, 1760, 2640}, a1[] = {1, 0.3, 0.1}, d1[] = {0.18, 0.08, 0.04};
    const double f2[] = {1318.5, 2637, 3955}, a2[] = {0.9, 0.25, 0.08}, d2[] = {0.22, 0.09, 0.04};
    partials(w, 0, f1, a1, d1, 3);
    // Struck while the first tone is still ringing, about a fifth higher.
    partials(w, 0.11, f2, a2, d2, 3);
    finish(w, 0.5f);
    return w;
}

static Wave moo() {  // a cow: a buzzing voice through two vowel resonances
    Wave w = silence(1.25);
    Rng rng(108);
    Biquad f1 = bandpass(650, 5), f2 = bandpass(1080, 6), f3 = bandpass(2450, 8);
    double phase = 0;
    size_t n = w.size();
    for (size_t i = 0; i < n; i++) {
        double t = (double)i / kRate, u = t / 1.25;
        // The pitch starts at 118 Hz, reaches about 140 near u = 0.31, and from u = 0.625 only the
        // downward slope remains, ending at 98.
        double pitch = 118 + 28 * std::sin(3.14159265 * std::min(1.0, u * 1.6)) - 20 * u;
        pitch *= 1 + 0.012 * std::sin(kTau * 5.5 * t);
        // Phase counts cycles here, not radians, because the sawtooth is built from its fractional
        // part.
        phase += pitch / kRate;
        double saw = 2 * (phase - std::floor(phase)) - 1 + 0.05 * noise(rng);
        // "mm" closes the mouth at the start: the upper resonances open up.
        double open = std::min(1.0, u / 0.25);
        // All three filters run on every sample, even while open is 0, so the upper two already
        // carry the signal when they fade in. The raw sawtooth fades out in exchange.
        double v = 0.9 * f1.run(saw) + open * 0.6 * f2.run(saw) + open * 0.2 * f3.run(saw) + 0.15 * saw * (1 - open);
        // An 80 ms rise, then a linear fall to zero over the last fifth of the sound.
        double env = std::min(1.0, t / 0.08) * (u > 0.8 ? (1 - u) / 0.2 : 1);
        w[i] = (float)(v * env);
    }
    finish(w, 0.8f);
    return w;
}

static Wave fanfare() {  // the last ball: a short brass call
    Wave w = silence(1.15);
    // The short notes last 0.14 s at 0.15 s spacing, leaving a 10 ms gap before the next attack.
    // The last one ends at 1.10 s, inside the 1.15 s buffer.
    struct Note {
        double start, length, freq;
    } notes[] = {{0, 0.14, 392.0}, {0.15, 0.14, 523.25}, {0.30, 0.14, 659.25}, {0.45, 0.65, 783.99}};
    for (const Note &note : notes) {
        size_t s0 = (size_t)(note.start * kRate), n = (size_t)(note.length * kRate);
        double phase = 0;
        for (size_t i = 0; i < n && s0 + i < w.size(); i++) {
            double t = (double)i / kRate, u = t / note.length;
            // Vibrato depth grows over 0.15 s, so only the long final note reaches the full 0.6%.
            double f = note.freq * (1 + 0.006 * std::sin(kTau * 6 * t) * std::min(1.0, t / 0.15));
            phase += kTau * f / kRate;
            // Brightness grows with the attack, like a horn.
            double bright = std::min(1.0, t / 0.04);
            double v = std::sin(phase) + bright * (0.5 * std::sin(2 * phase) + 0.33 * std::sin(3 * phase) +
                                                   0.2 * std::sin(4 * phase) + 0.12 * std::sin(5 * phase));
            double env = std::min(1.0, t / 0.015) * (u > 0.85 ? (1 - u) / 0.15 : 1);
            w[s0 + i] += (float)(v * env);
        }
    }
    finish(w, 0.7f);
    return w;
}

static Wave click() {  // a menu button
    Wave w = silence(0.04);
    Rng rng(109);
    // The 60 samples, under 3 ms, are not checked against the buffer size, and they lie wholly
    // within the fade-in of finish.
    for (size_t i = 0; i < 60; i++) w[i] += (float)(noise(rng) * (1 - i / 60.0) * 0.5);
    const double f[] = {2100, 3300}, a[] = {1, 0.5}, d[] = {0.006, 0.004};
    partials(w, 0, f, a, d, 2);
    finish(w, 0.5f);
    return w;
}

static Wave clonk() {  // a key typed into a field: a wooden knock
    Wave w = silence(0.08);
    // Higher partials die sooner, as in the other struck sounds, leaving the lowest to end the
    // knock.
    const double f[] = {520, 1270, 2150}, a[] = {1, 0.45, 0.2}, d[] = {0.018, 0.01, 0.006};
    partials(w, 0, f, a, d, 3);
    finish(w, 0.45f);
    return w;
}

static Wave turnStart() {  // your turn: a rising pair of bright tones
    Wave w = silence(0.32);
    const double f1[] = {988, 1976}, a1[] = {1, 0.25}, d1[] = {0.09, 0.05};
    const double f2[] = {1480, 2960}, a2[] = {1, 0.25}, d2[] = {0.14, 0.06};
    partials(w, 0, f1, a1, d1, 2);
    partials(w, 0.09, f2, a2, d2, 2);
    finish(w, 0.55f);
    return w;
}

static Wave tick() {  // one of the last five seconds: a short dry tick
    Wave w = silence(0.05);
    const double f[] = {1900, 3800}, a[] = {1, 0.3}, d[] = {0.008, 0.004};
    partials(w, 0, f, a, d, 2);
    finish(w, 0.4f);
    return w;
}

// All the waves are synthesised while the table is built, before the first file is written. root
// is joined to the file name without a separator, so it must bring its own.
int genSounds(const std::string &root) {
    struct Sound {
        const char *file;
        Wave wave;
    } sounds[] = {
        {"sounds/colision1.wav", thud()},
        {"sounds/colision2.wav", bounce()},
        {"sounds/colision3.wav", tink()},
        {"sounds/rope1.wav", ropeShot()},
        {"sounds/rope2.wav", hook()},
        {"sounds/hamster1.wav", squeak(1700, 2600, 2000, 0.12, 30)},
        {"sounds/hamster2.wav", squeak(2100, 3000, 1800, 0.10, 40)},
        {"sounds/hamster3.wav", squeak(1500, 2200, 2500, 0.16, 25)},
        {"sounds/hamster4.wav", squeak(2400, 3300, 2600, 0.08, 50)},
        {"sounds/boom.wav", boom()},
        {"sounds/jump.wav", jump()},
        {"sounds/throw.wav", throwSound()},
        {"sounds/water.wav", splash()},
        {"sounds/chat.wav", chat()},
        {"sounds/moo.wav", moo()},
        {"sounds/oneandonly.wav", fanfare()},
        {"sounds/click.wav", click()},
        {"sounds/clonk.wav", clonk()},
        {"sounds/turn.wav", turnStart()},
        {"sounds/tick.wav", tick()},
    };
    int bad = 0;
    // A failed write does not stop the rest; the result is nonzero if any writeWav call returned
    // nonzero.
    for (const Sound &s : sounds) bad |= writeWav(root + s.file, s.wave, kRate);
    return bad;
}
