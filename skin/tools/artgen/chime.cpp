/*
 * Synthesises the alert chime in memory and wraps it in a WAV header. Strikes are summed into left
 * and right buffers of doubles, the loudest sample of the finished mix then sets one common scale,
 * and only after that are the samples rounded to 16 bits and appended interleaved. Because
 * rounding comes last, strikes may overlap without overflowing a sample.
 */
#include "chime.h"
#include "lebytes.h"

#include <QtMath>

#include <vector>

namespace artgen {

namespace {

struct Strike {
    double at;    // seconds
    double hz;    // fundamental
    double pan;   // -1 left .. 1 right
};

// Two notes, a sixth apart, struck twice.
const Strike kStrikes[] = {
    {0.00, 1318.51, -0.25},
    {0.42, 1046.50, 0.25},
    {2.00, 1318.51, -0.25},
    {2.42, 1046.50, 0.25},
};

// A bell-like partial series with its own decay each.
struct Partial {
    double ratio;
    double gain;
    double decay;  // seconds to 1/e
};

const Partial kPartials[] = {
    {1.0, 1.0, 0.80},
    {2.0, 0.30, 0.45},
    {2.76, 0.18, 0.30},
    {5.40, 0.06, 0.15},
};

constexpr double kAttack = 0.004;
constexpr double kFadeOut = 0.35;
constexpr double kPeak = 0.7;  // about -3 dBFS

} // namespace

QByteArray chimeWav()
{
    const int frames = qRound(kChimeSeconds * kChimeRate);
    std::vector<double> left(size_t(frames), 0.0), right(size_t(frames), 0.0);
    for (const Strike &s : kStrikes) {
        // Constant-power panning: the squared gains add up to 1. A pan of -0.25 gives about 0.79
        // left and 0.61 right.
        const double gainL = qSqrt((1.0 - s.pan) / 2.0), gainR = qSqrt((1.0 + s.pan) / 2.0);
        for (int i = qRound(s.at * kChimeRate); i < frames; ++i) {
            const double t = double(i) / kChimeRate - s.at;
            const double attack = t < kAttack ? t / kAttack : 1.0;
            double v = 0;
            for (const Partial &p : kPartials)
                v += p.gain * qExp(-t / p.decay) * qSin(2 * M_PI * s.hz * p.ratio * t);
            v *= attack;
            left[size_t(i)] += v * gainL;
            right[size_t(i)] += v * gainR;
        }
    }
    double peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = qMax(peak, qMax(qAbs(left[size_t(i)]), qAbs(right[size_t(i)])));
    // One factor for both channels keeps the panning intact; a silent mix gets 0 instead of a
    // division by zero.
    const double scale = peak > 0 ? kPeak * 32767.0 / peak : 0.0;

    const quint32 dataBytes = quint32(frames) * kChimeChannels * 2;
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF", 4);
    // The RIFF length leaves out its own first 8 bytes: 36 bytes of remaining header plus 198450
    // frames * 4 = 793800 bytes of samples.
    put32(out, 36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, kChimeChannels);
    put32(out, kChimeRate);
    put32(out, kChimeRate * kChimeChannels * 2);
    put16(out, kChimeChannels * 2);
    put16(out, 16);
    out.append("data", 4);
    put32(out, dataBytes);
    // The fade covers the last 15435 frames and reaches exactly 0 on the final one.
    const int fadeFrom = frames - qRound(kFadeOut * kChimeRate);
    for (int i = 0; i < frames; ++i) {
        // The last moments fade to silence, so the file ends without a click.
        const double fade = i < fadeFrom ? 1.0 : double(frames - 1 - i) / (frames - 1 - fadeFrom);
        put16(out, quint16(qint16(qRound(left[size_t(i)] * scale * fade))));
        put16(out, quint16(qint16(qRound(right[size_t(i)] * scale * fade))));
    }
    return out;
}

} // namespace artgen
