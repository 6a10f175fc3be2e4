// The scan settings record of the next scan, built from a preset, the paper
// size or the preview's crop rectangle, and kept on the scanner's glass; and
// the message texts of the scan statuses.
#pragma once

#include "policy/profile.h"
#include "sdk/VemoScanSDK.h"

#include <QRect>
#include <QString>

namespace scansettings {

// The glass: 216 mm wide; 297 mm long on the flatbed, 356 mm through the feeder.
constexpr int kGlassWidthMm = 216;
constexpr int kFlatbedLengthMm = 297;
constexpr int kFeederLengthMm = 356;

// Millimetres per preview pixel: the preview pane's 268 x 371 drawing zone
// shows the whole glass.
constexpr double kPreviewXScale = 216.0 / 268.0;
constexpr double kFlatbedYScale = 297.0 / 371.0;
constexpr double kFeederYScale = 356.0 / 371.0;

// Preview scans cover the whole flatbed at the lowest resolution.
constexpr int kPreviewResolution = 75;

// The page-file prefix of every scan.
extern const char* const kPagePrefix;

// Length of the glass for a feeder setting (0 flatbed, else feeder or automatic).
int glassLengthMm(int feederEnabled);

// Nearest whole millimetre, halves away from zero.
int roundMm(double mm);

// `scale`, or `fallback` while no scale is known yet (0 before a source is chosen).
double usableScale(double scale, double fallback);

// Preview pixels that `mm` millimetres take at `scale` mm per pixel.
int previewPixels(int mm, double scale);

// Keeps the area on the glass: no edge below 0, none past the glass, and at
// least one millimetre across and down.
void clampToGlass(tagSettingInfo& info);

// The settings of a scan with `preset`: the area is the paper of row
// `paperRow` (A4 for an unknown row), or, when `crop` is given, the crop
// rectangle (preview pixels, inclusive) times the scales; clamped to the glass.
tagSettingInfo buildSettingInfo(const vemo::policy& preset, int paperRow, const QRect* crop,
                                double xScale, double yScale);

// Turns `info` into a preview scan: whole flatbed, lowest resolution.
void makePreview(tagSettingInfo& info);

// The message for a scan status, translated in the window's context; empty
// for -1, which shows no message.
QString errorText(int code);

} // namespace scansettings
