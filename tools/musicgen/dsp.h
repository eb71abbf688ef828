// Small signal-processing parts the instruments are made of: a repeatable noise source,
// band-limited oscillators, a state-variable filter and a few shaping helpers.
// Everything runs in 32-bit float at one fixed rate; nothing here allocates.
#pragma once

#include <cmath>
#include <cstdint>

namespace musicgen {

inline constexpr int kRate = 44100;
inline constexpr float kPi = 3.14159265358979f;

inline float MidiToHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }
inline float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
inline float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Equal-power pan: -1 is hard left, +1 hard right.
inline void PanGains(float pan, float& left, float& right) {
  float angle = (Clamp01(pan * 0.5f + 0.5f)) * kPi * 0.5f;
  left = std::cos(angle);
  right = std::sin(angle);
}

// xorshift32: the same piece comes out on every machine and every run.
class sNoise {
 public:
  explicit sNoise(uint32_t seed = 0x9E3779B9u) : state_(seed ? seed : 1u) {}
  uint32_t Bits() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [-1, 1).
  float White() {
    return static_cast<float>(static_cast<int32_t>(Bits())) * (1.0f / 2147483648.0f);
  }

 private:
  uint32_t state_;
};

// PolyBLEP correction: rounds off the step of a naive saw or square so that the harmonics
// above half the rate fold back far less.
inline float PolyBlep(float phase, float step) {
  if (phase < step) {
    float t = phase / step;
    return t + t - t * t - 1.0f;
  }
  if (phase > 1.0f - step) {
    float t = (phase - 1.0f) / step;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

class sOscillator {
 public:
  explicit sOscillator(float phase = 0.0f) : phase_(phase) {}
  void Advance(float hz) {
    step_ = hz / kRate;
    phase_ += step_;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
  }
  float Sine() const { return std::sin(2.0f * kPi * phase_); }
  float Saw() const { return 2.0f * phase_ - 1.0f - PolyBlep(phase_, step_); }
  float Square() const { return Pulse(0.5f); }
  // A pulse that is high for `width` of each cycle, without its DC, so that a width sweep does
  // not move the wave up and down.
  float Pulse(float width) const {
    float fall = phase_ + 1.0f - width;
    if (fall >= 1.0f) fall -= 1.0f;
    float naive = phase_ < width ? 1.0f : -1.0f;
    return naive + PolyBlep(phase_, step_) - PolyBlep(fall, step_) - (2.0f * width - 1.0f);
  }
  float Triangle() const { return 1.0f - 4.0f * std::fabs(phase_ - 0.5f); }
  float Phase() const { return phase_; }

 private:
  float phase_;
  float step_ = 0.0f;
};

// Topology-preserving state-variable filter: stable under fast cutoff sweeps, which the
// risers and the filter envelopes depend on.
class sFilter {
 public:
  struct sOut {
    float low, band, high;
  };
  sOut Run(float in, float cutoffHz, float resonance) {
    if (cutoffHz > kRate * 0.45f) cutoffHz = kRate * 0.45f;
    if (cutoffHz < 10.0f) cutoffHz = 10.0f;
    float g = std::tan(kPi * cutoffHz / kRate);
    float k = 2.0f - 2.0f * Clamp01(resonance) * 0.98f;
    float a1 = 1.0f / (1.0f + g * (g + k));
    float v3 = in - ic2_;
    float v1 = a1 * ic1_ + g * a1 * v3;
    float v2 = ic2_ + g * v1;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    return {v2, v1, in - k * v1 - v2};
  }
  float Low(float in, float hz, float res = 0.0f) { return Run(in, hz, res).low; }
  float Band(float in, float hz, float res = 0.0f) { return Run(in, hz, res).band; }
  float High(float in, float hz, float res = 0.0f) { return Run(in, hz, res).high; }

 private:
  float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Attack-decay-sustain-release over a held gate, in seconds. t is the time since the note began.
struct sAdsr {
  float attack = 0.005f, decay = 0.1f, sustain = 1.0f, release = 0.1f;
  float At(float t, float gate) const {
    if (t < 0.0f) return 0.0f;
    float held = Held(t < gate ? t : gate);
    if (t < gate) return held;
    float r = (t - gate) / release;
    return r >= 1.0f ? 0.0f : held * (1.0f - r) * (1.0f - r);
  }
  float Length(float gate) const { return gate + release; }

 private:
  float Held(float t) const {
    if (t < attack) return t / attack;
    float d = (t - attack) / decay;
    return d >= 1.0f ? sustain : sustain + (1.0f - sustain) * (1.0f - d) * (1.0f - d);
  }
};

// Exponential fall by 60 dB over `seconds`.
inline float Decay(float t, float seconds) {
  return t < 0.0f ? 0.0f : std::exp(-6.9f * t / seconds);
}

// Gentle saturation that keeps small signals linear.
inline float Saturate(float x) { return std::tanh(x); }

}  // namespace musicgen
