// Rotation of an opaque page by a free angle, cropped to a centred size.
#pragma once

#include <QImage>

namespace ImageHelper {

// The same pixels as source.transformed(QTransform().rotate(degrees),
// Qt::FastTransformation) cropped to the centred width x height rectangle,
// with the uncovered corners white, but painted in row bands on all cores
// into a buffer of only the rows kept. A null image when it does not apply
// (a source that is not RGB32, a right angle, a crop larger than the
// rotated page): the caller then takes the general road.
// With consume true the source is given up: the rows no band needs any
// longer are handed back to the system while the rotation runs, so the
// page and its rotation are not held whole at once; the source must then
// be the only holder of its pixels, and it is left null.
QImage RotateCentred(QImage& source, int degrees, int width, int height, bool consume);

} // namespace ImageHelper
