// A piece in A minor at 124 beats per minute over the progression
// Am - F - C - G: pad, arpeggio, bass, drums and a lead line with a
// ping-pong echo, arranged in eight-bar sections over about three minutes.
#include "soundtrack_music.h"

#include <algorithm>
#include <cmath>

namespace telvo::soundtrack {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTempo = 124.0;
constexpr double kSixteenth = 60.0 / kTempo / 4.0;  // seconds
constexpr int kBars = 96;
constexpr int kRest = 99;

// Semitones from A4 (440 Hz).
double Frequency(int semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }

struct Chord {
    int bass;
    int tones[3];
};

// Am, F, C, G.
const Chord kChords[4] = {{-24, {-12, -9, -5}}, {-28, {-16, -12, -9}}, {-21, {-9, -5, -2}}, {-26, {-14, -10, -7}}};

struct Note {
    int pitch;  // semitones from A4, or kRest
    int sixteenths;
};

// Two four-bar phrases of the lead, one bar (16 sixteenths) per line.
const std::vector<Note> kPhraseA = {
    {7, 4},  {3, 2}, {0, 2}, {2, 4}, {3, 4}, {0, 6}, {3, 2}, {8, 4},  {7, 4},
    {10, 4}, {7, 2}, {3, 2}, {5, 4}, {7, 4}, {5, 6}, {2, 2}, {-2, 8},
};
const std::vector<Note> kPhraseB = {
    {12, 4}, {10, 2}, {7, 2},  {3, 4},  {7, 4},  {8, 4},  {7, 2},     {3, 2}, {0, 8},
    {7, 2},  {10, 2}, {15, 4}, {14, 4}, {10, 4}, {12, 6}, {kRest, 2}, {7, 8},
};

struct Track {
    std::vector<float> left;
    std::vector<float> right;
};

class Mixer {
public:
    explicit Mixer(std::size_t frames) : left_(frames, 0.0f), right_(frames, 0.0f) {}

    // Adds `voice(t)` for `seconds` from `start`, panned (-1 left, +1 right).
    template <typename Voice>
    void Add(double start, double seconds, double pan, double gain, Voice voice)
    {
        std::size_t first = std::size_t(start * kSampleRate);
        std::size_t count = std::size_t(seconds * kSampleRate);
        double l = gain * std::sqrt(0.5 * (1.0 - pan));
        double r = gain * std::sqrt(0.5 * (1.0 + pan));
        for (std::size_t i = 0; i < count && first + i < left_.size(); ++i) {
            double v = voice(double(i) / kSampleRate);
            left_[first + i] += float(v * l);
            right_[first + i] += float(v * r);
        }
    }

    std::vector<float>& Left() { return left_; }
    std::vector<float>& Right() { return right_; }

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

// A deterministic noise source for the drums.
class Noise {
public:
    double Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 2463534242u;
};

double Envelope(double t, double attack, double decay) { return std::min(1.0, t / attack) * std::exp(-t / decay); }

// One period of a tone made of a few harmonics, looked up by phase in
// cycles: a few hundred thousand notes stay cheap to render.
class Wavetable {
public:
    explicit Wavetable(std::vector<double> harmonics) : samples_(kSize + 1)
    {
        for (int i = 0; i <= kSize; ++i) {
            double v = 0;
            for (std::size_t k = 0; k < harmonics.size(); ++k)
                v += harmonics[k] * std::sin(2 * kPi * double(k + 1) * i / kSize);
            samples_[std::size_t(i)] = v;
        }
    }

    double At(double cycles) const
    {
        double x = (cycles - std::floor(cycles)) * kSize;
        std::size_t i = std::size_t(x);
        double frac = x - double(i);
        return samples_[i] + frac * (samples_[i + 1] - samples_[i]);
    }

private:
    static constexpr int kSize = 4096;
    std::vector<double> samples_;
};

// Sawtooth-like: the first five harmonics at 1/k.
const Wavetable& PadWave()
{
    static const Wavetable table({0.6, 0.3, 0.2, 0.15, 0.12});
    return table;
}

// Hollow, clarinet-like: odd harmonics.
const Wavetable& ArpWave()
{
    static const Wavetable table({1.0, 0.0, 0.3, 0.0, 0.15});
    return table;
}

const Wavetable& LeadWave()
{
    static const Wavetable table({0.8, 0.25, 0.1});
    return table;
}

const Wavetable& BassWave()
{
    static const Wavetable table({1.0, 0.4});
    return table;
}

void AddPad(Mixer& mix, double start, const Chord& chord, double gain)
{
    double length = 16 * kSixteenth;
    for (int i = 0; i < 3; ++i) {
        double f = Frequency(chord.tones[i]);
        for (int side = -1; side <= 1; side += 2) {
            double detuned = f * (1.0 + side * 0.003);
            mix.Add(start, length + 0.3, side * 0.6, gain, [=](double t) {
                double swell = std::min(1.0, t / 0.4) * std::min(1.0, std::max(0.0, (length + 0.3 - t) / 0.5));
                return swell * PadWave().At(detuned * t);
            });
        }
    }
}

void AddArpeggio(Mixer& mix, double start, const Chord& chord, double gain)
{
    // Up through the chord and an octave above, one note per sixteenth.
    static const int pattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int step = 0; step < 16; ++step) {
        int index = pattern[step % 8];
        int pitch = chord.tones[index % 3] + 12 * (index / 3) + 12;
        double f = Frequency(pitch);
        double pan = (step % 2) ? 0.5 : -0.5;
        mix.Add(start + step * kSixteenth, 0.35, pan, gain,
                [=](double t) { return Envelope(t, 0.003, 0.09) * ArpWave().At(f * t); });
    }
}

void AddBass(Mixer& mix, double start, const Chord& chord, double gain)
{
    for (int eighth = 0; eighth < 8; ++eighth) {
        double f = Frequency(chord.bass + ((eighth % 4 == 3) ? 12 : 0));
        mix.Add(start + eighth * 2 * kSixteenth, 2 * kSixteenth, 0.0, gain,
                [=](double t) { return Envelope(t, 0.005, 0.25) * std::tanh(1.5 * BassWave().At(f * t)); });
    }
}

void AddDrums(Mixer& mix, double start, bool snare, double gain, Noise& noise)
{
    for (int beat = 0; beat < 4; ++beat) {
        double at = start + beat * 4 * kSixteenth;
        // A sine falling from 160 Hz to 50 Hz: the phase is the integral of
        // 50 + 110 exp(-t / 0.03).
        mix.Add(at, 0.35, 0.0, gain, [](double t) {
            double phase = 2 * kPi * (50.0 * t + 110.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
            return Envelope(t, 0.001, 0.12) * std::sin(phase);
        });
        if (snare && (beat % 2 == 1)) {
            mix.Add(at, 0.25, 0.1, gain * 0.5, [&noise](double t) {
                return Envelope(t, 0.001, 0.06) * (0.7 * noise.Next() + 0.3 * std::sin(2 * kPi * 190.0 * t));
            });
        }
        // Hats on the off-beat eighths, a little to the right.
        // The difference of two noise samples leans to the high end.
        mix.Add(at + 2 * kSixteenth, 0.06, 0.35, gain * 0.22,
                [&noise](double t) { return Envelope(t, 0.0005, 0.015) * 0.5 * (noise.Next() - noise.Next()); });
    }
}

void AddLead(Mixer& mix, double start, const std::vector<Note>& phrase, int transpose, double gain)
{
    double at = start;
    for (const Note& note : phrase) {
        double length = note.sixteenths * kSixteenth;
        if (note.pitch != kRest) {
            double f = Frequency(note.pitch + transpose);
            mix.Add(at, length + 0.15, -0.1, gain, [=](double t) {
                // Vibrato of 0.4 % at 5.5 Hz, phase-integrated so that the
                // pitch wobbles around the note instead of drifting off it.
                double depth = 0.004 * std::min(1.0, t / 0.3);
                double cycles = f * (t + depth * (1.0 - std::cos(2 * kPi * 5.5 * t)) / (2 * kPi * 5.5));
                double release = std::min(1.0, std::max(0.0, (length + 0.15 - t) / 0.15));
                return std::min(1.0, t / 0.02) * release * LeadWave().At(cycles);
            });
        }
        at += length;
    }
}

// A ping-pong echo of three sixteenths, added to the dry mix.
void AddEcho(std::vector<float>& left, std::vector<float>& right, const Track& wet)
{
    std::size_t delay = std::size_t(3 * kSixteenth * kSampleRate);
    std::vector<float> echoL(left.size(), 0.0f), echoR(left.size(), 0.0f);
    for (std::size_t i = delay; i < left.size(); ++i) {
        echoL[i] = 0.45f * (wet.right[i - delay] + echoR[i - delay]);
        echoR[i] = 0.45f * (wet.left[i - delay] + echoL[i - delay]) * 0.8f;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] += 0.5f * echoL[i];
        right[i] += 0.5f * echoR[i];
    }
}

}  // namespace

std::vector<std::int16_t> RenderMusic()
{
    double bar = 16 * kSixteenth;
    std::size_t frames = std::size_t((kBars * bar + 2.0) * kSampleRate);
    Mixer dry(frames);
    Mixer wet(frames);  // the part that goes through the echo as well
    Noise noise;

    for (int b = 0; b < kBars; ++b) {
        double start = b * bar;
        const Chord& chord = kChords[b % 4];
        int section = b / 8;
        bool intro = section == 0, breakdown = section == 5, outro = section == 11;
        bool drums = !intro && !breakdown && !outro;
        bool lead = (section >= 3 && section <= 9 && section != 4) || breakdown;

        AddPad(dry, start, chord, breakdown ? 0.05 : 0.035);
        double arpGain = intro ? 0.05 * (b + 1) / 8.0 : (breakdown ? 0.03 : 0.06);
        if (outro)
            arpGain = 0.06 * (kBars - b) / 8.0;
        AddArpeggio(wet, start, chord, arpGain);
        if (drums) {
            AddBass(dry, start, chord, 0.16);
            AddDrums(dry, start, section >= 2, 0.3, noise);
        }
        if (lead && b % 4 == 0) {
            const std::vector<Note>& phrase = ((b / 4) % 2) ? kPhraseB : kPhraseA;
            AddLead(wet, start, phrase, section >= 8 ? 12 : 0, section >= 8 ? 0.08 : 0.11);
        }
    }

    Track echo{wet.Left(), wet.Right()};
    std::vector<float>& left = dry.Left();
    std::vector<float>& right = dry.Right();
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] += wet.Left()[i];
        right[i] += wet.Right()[i];
    }
    AddEcho(left, right, echo);

    float peak = 1e-6f;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    std::vector<std::int16_t> pcm(2 * frames);
    double scale = 0.89 / peak;  // about -1 dBFS
    for (std::size_t i = 0; i < frames; ++i) {
        double fade = std::min(1.0, double(frames - i) / (1.5 * kSampleRate));
        pcm[2 * i] = std::int16_t(std::lround(32767.0 * std::tanh(left[i] * scale) * fade));
        pcm[2 * i + 1] = std::int16_t(std::lround(32767.0 * std::tanh(right[i] * scale) * fade));
    }
    return pcm;
}

}  // namespace telvo::soundtrack
