/*
 * Maps picture pixels to layout px, either by two marked points (calibrate) or by fitting the
 * whole picture before any calibration (fitPicture).
 */
#include "templates/designer/Calibration.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace waybill {

std::optional<QTransform> calibrate(QPointF first, QPointF second, double distanceMm, QPointF firstAtMm) {
  const double apart = QLineF(first, second).length();
  // The tests are negated so that a NaN mark or distance is refused too, not only marks under a
  // pixel apart.
  if (!(apart >= 1.0) || !(distanceMm > 0) || !std::isfinite(distanceMm)) return std::nullopt;
  const double scale = mmToLayoutPx(distanceMm) / apart;
  const QPointF at(mmToLayoutPx(firstAtMm.x()), mmToLayoutPx(firstAtMm.y()));
  return QTransform(scale, 0, 0, scale, at.x() - first.x() * scale, at.y() - first.y() * scale);
}

QTransform fitPicture(QSize picture, QSize sheet) {
  if (picture.isEmpty() || sheet.isEmpty()) return {};
  // The smaller ratio wins, so the whole picture fits: 2000×1000 pixels on an 800×1100 sheet gives
  // min(0.4, 1.1) = 0.4.
  const double scale = std::min(double(sheet.width()) / picture.width(), double(sheet.height()) / picture.height());
  return QTransform::fromScale(scale, scale);
}

}  // namespace waybill
