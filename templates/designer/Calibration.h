// Placing a scan or photo of a blank form on the layout: the user marks two
// points of the picture and says how far apart they are on paper and where
// the first lies on the form.  The layout is 96 px to the inch, so a length
// on paper is mm / pxToMm(1) layout px (platform/report/Units.h: the one
// conversion the reports print by).
#pragma once

#include <QPointF>
#include <QSize>
#include <QTransform>
#include <optional>

#include "platform/report/Units.h"

namespace waybill {

// Millimetres on paper as layout px, unrounded.
inline double mmToLayoutPx(double mm) { return mm / report::pxToMm(1.0); }

// The mapping from picture pixels to layout px that puts `first` and
// `second` (picture pixels) `distanceMm` apart and `first` at `firstAtMm`
// on the form: a uniform scale, as a scanner or a phone held square over
// the form makes, and a shift.  Nothing for marks less than a pixel apart
// or a distance that is not positive.
std::optional<QTransform> calibrate(QPointF first, QPointF second, double distanceMm, QPointF firstAtMm);

// The mapping that shows a picture of `picture` pixels whole on a sheet of
// `sheet` layout px, from its top-left corner, before any calibration.
QTransform fitPicture(QSize picture, QSize sheet);

}  // namespace waybill
