// How a field the recognizer was unsure of looks, in the entry boxes and in
// the preview alike: a yellow ground and a tip to check it.  The mark goes
// when the user edits the field.
#pragma once

#include <QBrush>
#include <QColor>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidgetItem>

namespace waybill {

inline const char* const kUnsureProperty = "unsure";
inline QColor unsureColor() { return QColor(0xff, 0xf0, 0xa0); }
inline QString unsureTip() { return QStringLiteral("识别不确定，请核对"); }

// The boxes' style sheet (RecordPage::addBox) paints the property.
inline void setUnsure(QLineEdit& box, bool unsure) {
  if (box.property(kUnsureProperty).toBool() == unsure) return;
  box.setProperty(kUnsureProperty, unsure);
  box.setToolTip(unsure ? unsureTip() : QString());
  box.style()->unpolish(&box);
  box.style()->polish(&box);
}

inline void markUnsure(QTableWidgetItem& item) {
  item.setData(Qt::UserRole, true);
  item.setBackground(unsureColor());
  item.setToolTip(unsureTip());
}

inline void clearMark(QTableWidgetItem& item) {
  if (!item.data(Qt::UserRole).toBool()) return;
  item.setData(Qt::UserRole, false);
  item.setBackground(QBrush());
  item.setToolTip(QString());
}

}  // namespace waybill
