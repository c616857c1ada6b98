// The ink a report had when every item was drawn on its own: in a painter
// state saved and restored around it, with its white ground always drawn
// and a print box always clipped to its box.  A band now keeps the
// painter's state, leaves out grounds that cover nothing and clips only a
// line that leaves its box; the tests hold its ink to this.
#pragma once

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "platform/report/Report.h"
#include "tests/support/Ink.h"

namespace reference {

// Writes `r` to `path` so, one page per band, on the page writePdf gives
// it (the same size, the content lifted the same way).
inline bool printEveryItemAlone(const report::Report& r, const QString& path) {
  {
    QPdfWriter pdf(path);
    const int dpi = 1200;
    pdf.setResolution(dpi);
    pdf.setPageSize(QPageSize(r.paperMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    const double lift = r.paperMm().height() * 72 / 25.4 - pdf.pageLayout().fullRectPoints().height();
    QPainter p;
    if (!p.begin(&pdf)) return false;
    for (int band = 0; band < r.bandCount(); ++band) {
      if (band > 0) pdf.newPage();
      if (r.source && r.source->isOpen() && r.source->rowCount() > 0) r.source->moveTo(band);
      if (r.beforePrint) r.beforePrint();
      p.save();
      p.translate(0, -lift * dpi / 72.0);
      p.scale(dpi / 96.0, dpi / 96.0);
      for (const auto& item : r.items) {
        if (!item->printable) continue;
        p.save();
        if (dynamic_cast<const report::TextBox*>(item.get()) && !dynamic_cast<const report::Label*>(item.get()))
          p.setClipRect(item->box);
        item->draw(p);
        p.restore();
      }
      p.restore();
    }
  }
  QFile file(path);
  return file.open(QIODevice::ReadWrite) && report::exactMediaBox(file, r.paperMm(), path).isEmpty();
}

// The device pixels where one page has ink and the other not, at `dpi`;
// -1 where a page is missing.
inline int inkDifference(const ink::Pdf& a, const ink::Pdf& b, int page, const QSizeF& pagePx, double dpi = 300) {
  if (page >= a.pages() || page >= b.pages()) return -1;
  const QRectF all(QPointF(0, 0), pagePx);
  const ink::Mask inA = a.render(page, all, dpi), inB = b.render(page, all, dpi);
  return inA.missingFrom(inB) + inB.missingFrom(inA);
}

}  // namespace reference
