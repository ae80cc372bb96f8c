// Colours as players with a dichromacy see them, and how far apart two colours look.
//
//   engine::Color seen = look::SimulateDichromacy(c, settings::ColourBlind::Deuteranopia);
//   double d = look::DeltaE2000(a, b);   // 0: the same; about 2: just noticeable
//
// The simulation is the full-severity model of Machado, Oliveira and Fernandes (2009) in
// linear RGB; the difference is CIEDE2000 on CIELAB (D65) of sRGB colours.
#pragma once
#include "data/PlayerSettings.h"
#include "platform/Math.h"

namespace look {

struct Lab {
  double L, a, b;
};

engine::Color SimulateDichromacy(engine::Color c, settings::ColourBlind mode);
Lab ToLab(engine::Color srgb);
double DeltaE2000(const Lab& x, const Lab& y);
double DeltaE2000(engine::Color x, engine::Color y);
// The difference as a player with `mode` sees it (mode None: as anyone sees it).
double SeenDifference(engine::Color x, engine::Color y, settings::ColourBlind mode);

}  // namespace look
