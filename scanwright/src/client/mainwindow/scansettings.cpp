/*
 * Builds the tagSettingInfo record for a scan and converts between millimetres on the glass and
 * preview pixels. buildSettingInfo takes the area either from a paper-table row or from a crop
 * rectangle scaled to millimetres, copies the preset's feeder setting and resolution, and clamps
 * the area last so that both sources end on the glass. makePreview overwrites an existing record
 * with a whole-flatbed, low-resolution area and keeps its other fields. errorText maps scan status
 * codes to translated messages.
 */
#include "mainwindow/scansettings.h"

#include "InstallLayout.h"
#include "mainwindow/papersize.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace scansettings {

const char* const kPagePrefix = layout::kScanPagePrefix;

int glassLengthMm(int feederEnabled)
{
    // Only 0 selects the flatbed's 297 mm; every nonzero setting gets the feeder's 356 mm.
    return feederEnabled == 0 ? kFlatbedLengthMm : kFeederLengthMm;
}

int roundMm(double mm)
{
    return papersize::truncateToInt(std::round(mm));
}

double usableScale(double scale, double fallback)
{
    // A NaN fails `scale > 0`, and infinities fail isfinite, so zero, negative, NaN and infinite
    // scales all give `fallback`.
    return (scale > 0 && std::isfinite(scale)) ? scale : fallback;
}

int previewPixels(int mm, double scale)
{
    // Written as `!(scale > 0)` so that a NaN scale also returns 0 and the division below never
    // runs on a zero scale.
    if (!(scale > 0))
        return 0;
    // Adding 0.5 before the conversion rounds positive results to the nearest pixel, e.g. 100 mm
    // at 216/268 mm per pixel is about 124.07 and gives 124.
    return papersize::truncateToInt(mm / scale + 0.5);
}

void clampToGlass(tagSettingInfo& info)
{
    const int length = glassLengthMm(info.feederEnabled);
    // The starts are clamped first, to at most one below the limit, so each end's lower bound
    // (start + 1) never exceeds its upper bound, as std::clamp requires. For example, xStart 300
    // becomes 215 and xEnd is then forced to 216.
    info.xStart = std::clamp<int32_t>(info.xStart, 0, kGlassWidthMm - 1);
    info.yStart = std::clamp<int32_t>(info.yStart, 0, length - 1);
    info.xEnd = std::clamp<int32_t>(info.xEnd, info.xStart + 1, kGlassWidthMm);
    info.yEnd = std::clamp<int32_t>(info.yEnd, info.yStart + 1, length);
}

tagSettingInfo buildSettingInfo(const vemo::policy& preset, int paperRow, const QRect* crop,
                                double xScale, double yScale)
{
    tagSettingInfo info;
    // A negative row or one past the table falls back to A4, so def_vemo_papers is never indexed
    // out of range.
    const int row = (paperRow >= 0 && paperRow < paper_rows) ? paperRow : paper_a4;
    info.xStart = 0;
    info.yStart = 0;
    // Without a crop the area starts at the glass origin and the row's two entries become its far
    // corner.
    info.xEnd = def_vemo_papers[row][0];
    info.yEnd = def_vemo_papers[row][1];
    if (crop) {
        // QRect's right() and bottom() are inclusive, so a full 0..267 pixel crop at 216/268 gives
        // xEnd round(267 × 0.806) = 215, not 216.
        info.xStart = roundMm(crop->left() * xScale);
        info.yStart = roundMm(crop->top() * yScale);
        info.xEnd = roundMm(crop->right() * xScale);
        info.yEnd = roundMm(crop->bottom() * yScale);
    }
    info.colorMode = 2;
    // The preset's category becomes the feeder setting, which the clamp below then uses to choose
    // the glass length.
    info.feederEnabled = static_cast<uint8_t>(preset.category);
    info.resolution = preset.dpi;
    info.option5Value = 3;
    info.option6Value = 3;
    // This runs after feederEnabled is set, since the length bound depends on it.
    clampToGlass(info);
    return info;
}

void makePreview(tagSettingInfo& info)
{
    info.resolution = kPreviewResolution;
    // Feeder off, so the preview area below is the flatbed's full 216 × 297 mm.
    info.feederEnabled = 0;
    info.xStart = 0;
    info.yStart = 0;
    info.xEnd = kGlassWidthMm;
    info.yEnd = kFlatbedLengthMm;
}

QString errorText(int code)
{
    const char* const context = "MainWindow";
    switch (code) {
    case -1:
        return QString();
    case SANE_STATUS_CANCELLED:
        return QCoreApplication::translate(context, "Operation was cancelled");
    case SANE_STATUS_DEVICE_BUSY:
        return QCoreApplication::translate(context, "Device busy");
    case SANE_STATUS_JAMMED:
        return QCoreApplication::translate(context, "Document feeder jammed");
    case SANE_STATUS_NO_DOCS:
        return QCoreApplication::translate(context, "feeder is out");
    case SANE_STATUS_IO_ERROR:
        return QCoreApplication::translate(context, "sane_start err:Error during device I/O");
    default:
        // Unlisted codes keep the number after the translated text, e.g. "unknown error:42".
        return QCoreApplication::translate(context, "unknown error") + ":" + QString::number(code);
    }
}

} // namespace scansettings
