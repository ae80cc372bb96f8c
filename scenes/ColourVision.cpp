/*
 * Turns sRGB colours into what a dichromat sees and measures how far apart two colours look. Both
 * paths first undo the sRGB curve with ToLinear, since the matrices and the step to XYZ work on
 * linear light. SeenDifference chains them: it simulates both colours, converts them to Lab and
 * applies the difference formula. No state is kept between calls.
 */
#include "scenes/ColourVision.h"

#include <algorithm>
#include <cmath>

namespace look {

namespace {

constexpr double kPi = 3.14159265358979323846;

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) {
  // The matrices have negative entries, so results can leave 0 to 1: pure red under protanopia
  // gives a blue of -0.003882, clamped to 0 here.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

using Matrix = double[3][3];
// A row gives one output channel from linear r, g and b. The rows of all three matrices sum to
// about 1, so greys stay grey.
constexpr Matrix kProtanopia = {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216},
                                {-0.003882, -0.048116, 1.051998}};
constexpr Matrix kDeuteranopia = {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413},
                                  {-0.011820, 0.042940, 0.968881}};
constexpr Matrix kTritanopia = {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602},
                                {0.004733, 0.691367, 0.303900}};

double Deg(double rad) {
  double d = rad * 180 / kPi;
  return d < 0 ? d + 360 : d;
}
double Rad(double deg) { return deg * kPi / 180; }

}  // namespace

engine::Color SimulateDichromacy(engine::Color c, settings::ColourBlind mode) {
  const Matrix* m = nullptr;
  switch (mode) {
    case settings::ColourBlind::Protanopia: m = &kProtanopia; break;
    case settings::ColourBlind::Deuteranopia: m = &kDeuteranopia; break;
    case settings::ColourBlind::Tritanopia: m = &kTritanopia; break;
    case settings::ColourBlind::None: return c;
  }
  const double in[3] = {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
  double out[3];
  for (int i = 0; i < 3; ++i) out[i] = (*m)[i][0] * in[0] + (*m)[i][1] * in[1] + (*m)[i][2] * in[2];
  return engine::Color(static_cast<float>(ToSrgb(out[0])), static_cast<float>(ToSrgb(out[1])),
                       static_cast<float>(ToSrgb(out[2])), c.a);
}

Lab ToLab(engine::Color srgb) {
  const double r = ToLinear(srgb.r), g = ToLinear(srgb.g), b = ToLinear(srgb.b);
  // Dividing by the white point brings white to x = y = z = 1, hence L = 100 and a = b = 0.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double DeltaE2000(const Lab& p, const Lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cBar7 = std::pow((c1 + c2) / 2, 7);
  // Stretches a for near-greys: g is 0.5 at zero chroma and falls towards 0 for vivid colours.
  const double g = 0.5 * (1 - std::sqrt(cBar7 / (cBar7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  const double h1 = (a1 == 0 && p.b == 0) ? 0 : Deg(std::atan2(p.b, a1));
  const double h2 = (a2 == 0 && q.b == 0) ? 0 : Deg(std::atan2(q.b, a2));
  const double dL = q.L - p.L, dC = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    // Takes the short way round the hue circle: from 350 to 10 the raw -340 becomes 20.
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Rad(dh / 2));
  const double lBar = (p.L + q.L) / 2, cBarP = (c1p + c2p) / 2;
  double hBar = h1 + h2;
  if (c1p * c2p != 0) {
    // The mean hue must lie on the short arc too: 350 and 20 give (370 - 360) / 2 = 5, not 185. If
    // either colour is grey, hBar stays the plain sum, which is the other one's hue.
    if (std::abs(h1 - h2) <= 180) hBar = (h1 + h2) / 2;
    else hBar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Rad(hBar - 30)) + 0.24 * std::cos(Rad(2 * hBar)) +
                   0.32 * std::cos(Rad(3 * hBar + 6)) - 0.20 * std::cos(Rad(4 * hBar - 63));
  const double dTheta = 30 * std::exp(-std::pow((hBar - 275) / 25, 2));
  const double cBarP7 = std::pow(cBarP, 7);
  const double rc = 2 * std::sqrt(cBarP7 / (cBarP7 + std::pow(25.0, 7)));
  const double l50 = (lBar - 50) * (lBar - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50), sc = 1 + 0.045 * cBarP, sh = 1 + 0.015 * cBarP * t;
  // Couples the chroma and hue differences; dTheta peaks at 30 for a mean hue of 275, so this
  // matters mainly among blues.
  const double rt = -std::sin(Rad(2 * dTheta)) * rc;
  const double x = dL / sl, y = dC / sc, z = dH / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

double DeltaE2000(engine::Color x, engine::Color y) { return DeltaE2000(ToLab(x), ToLab(y)); }

double SeenDifference(engine::Color x, engine::Color y, settings::ColourBlind mode) {
  return DeltaE2000(SimulateDichromacy(x, mode), SimulateDichromacy(y, mode));
}

}  // namespace look
