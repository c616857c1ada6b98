/*
 * Reads the catalogue, a line-based text resource, into a 4 x 36 table of WaybillTemplate, one per
 * print window kind and template number. parse first collects the 36 base templates from
 * "[template n]" sections, with each one's four per-window label points. It then copies every base
 * template into each window and applies the "[deviations]" lines to the windows they name. builtIn
 * parses the resource once and aborts if that fails; get looks up a template by window and by
 * number from 1.
 */
#include <QFile>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/core/Product.h"
#include "templates/LineWords.h"
#include "templates/WaybillTemplate.h"

// The catalogue text is a resource of this static library; it must be
// registered by hand, as nothing else refers to it.
static void registerCatalogueResource() { Q_INIT_RESOURCE(templates); }

namespace waybill {

// These are the names a deviation line uses for its windows.
const char* windowName(PrintWindowKind w) {
  switch (w) {
    case PrintWindowKind::TDdForm: return "TDdForm";
    case PrintWindowKind::TEddForm: return "TEddForm";
    case PrintWindowKind::TPdForm: return "TPdForm";
    case PrintWindowKind::TPedForm: return "TPedForm";
  }
  // Reached only for a value outside the enum.
  return "";
}

std::optional<PrintWindowKind> windowByName(const QString& name) {
  for (PrintWindowKind w : kPrintWindows)
    if (name == QLatin1String(windowName(w))) return w;
  return std::nullopt;
}

QSize WaybillTemplate::paperTenthMm() const {
  // The catalogue's page size may be fractional; it is rounded to the nearest whole unit, halves
  // away from zero.
  return QSize(int(std::lround(pageWidth)), int(std::lround(pageLength)));
}

QString brandingCaption() {
  return QString::fromUtf8(kProductName) + QStringLiteral("(") + QString::fromUtf8(kProductWebsite) + QStringLiteral(")");
}

using linewords::integers;
using linewords::words;

std::unique_ptr<Catalogue> Catalogue::parse(const QString& text, QString& error) {
  auto cat = std::unique_ptr<Catalogue>(new Catalogue);
  // Indexed by template number minus 1; labels hold one point per window for each template.
  std::array<WaybillTemplate, 36> base{};
  std::array<std::array<QPoint, 4>, 36> labels{};
  std::array<bool, 36> seen{};
  struct Deviation {
    int number;
    std::vector<PrintWindowKind> windows;
    QStringList what;
    int line;
  };
  std::vector<Deviation> deviations;
  WaybillTemplate* t = nullptr;
  bool inDeviations = false;
  int lineNo = 0;
  // Sets the error with the current line number; the returned nullptr becomes an empty unique_ptr.
  auto fail = [&](const QString& why) {
    error = QStringLiteral("templates.txt line %1: %2").arg(lineNo).arg(why);
    return nullptr;
  };
  for (const QString& raw : text.split('\n')) {
    ++lineNo;
    // Everything from the first '#' on is a comment, so no value can contain '#'.
    QString line = raw.section('#', 0, 0).trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith('[')) {
      // The first and last characters are dropped as the brackets.
      QStringList w = words(line.mid(1, line.size() - 2));
      if (w.size() == 1 && w[0] == "deviations") {
        inDeviations = true;
        t = nullptr;
        continue;
      }
      bool ok = false;
      // n stays 0 unless the heading is "template n", so any other heading fails the range check
      // below, as does a repeated one.
      int n = w.size() == 2 && w[0] == "template" ? w[1].toInt(&ok) : 0;
      if (!ok || n < 1 || n > 36 || seen[size_t(n - 1)]) return fail(QStringLiteral("bad or repeated template heading"));
      seen[size_t(n - 1)] = true;
      t = &base[size_t(n - 1)];
      t->number = n;
      continue;
    }
    if (inDeviations) {
      QStringList parts = line.split('|');
      if (parts.size() != 3) return fail(QStringLiteral("a deviation has three parts: template | windows | what"));
      // A non-number template gives 0, which the range check below refuses; the deviation is only
      // applied after all templates are read.
      Deviation d{parts[0].trimmed().toInt(), {}, words(parts[2]), lineNo};
      for (const QString& name : words(parts[1])) {
        auto w = windowByName(name);
        if (!w) return fail(QStringLiteral("unknown window ") + name);
        d.windows.push_back(*w);
      }
      if (d.number < 1 || d.number > 36 || d.windows.empty() || d.what.isEmpty())
        return fail(QStringLiteral("bad deviation"));
      deviations.push_back(d);
      continue;
    }
    // Keys before the first heading are refused.
    if (!t) return fail(QStringLiteral("text outside a template"));
    QStringList w = words(line);
    const QString key = w[0];
    // rest keeps the inner spaces of a value, as captions and courier names need.
    const QString rest = line.mid(key.size()).trimmed();
    std::vector<int> v;
    if (key == "courier") {
      t->courier = rest;
    } else if (key == "variant") {
      // "-" stands for no variant.
      t->variant = rest == "-" ? QString() : rest;
    } else if (key == "caption") {
      t->caption = rest;
    } else if (key == "height") {
      if (!integers(w, 1, 1, v)) return fail(QStringLiteral("bad height"));
      t->windowHeight = v[0];
    } else if (key == "page") {
      bool ok1 = false, ok2 = false;
      // "page W x L": four words with "x" third.
      if (w.size() != 4 || w[2] != "x") return fail(QStringLiteral("page is width x length"));
      t->pageWidth = w[1].toDouble(&ok1);
      t->pageLength = w[3].toDouble(&ok2);
      if (!ok1 || !ok2) return fail(QStringLiteral("bad page size"));
    } else if (key == "offset") {
      if (!integers(w, 1, 1, v)) return fail(QStringLiteral("bad offset"));
      t->screenOffset = v[0];
    } else if (key == "band") {
      if (w.size() != 4 || w[2] != "x") return fail(QStringLiteral("band is height x width"));
      t->bandHeight = w[1].toInt();
      t->bandWidth = w[3].toInt();
    } else if (key == "picture") {
      // "picture left top width height W x H": eight words with "x" at index 6.
      if (!integers(w, 1, 4, v) || w.size() != 8 || w[6] != "x") return fail(QStringLiteral("bad picture"));
      t->pictureBox = QRect(v[0], v[1], v[2], v[3]);
      t->pictureSize = QSize(w[5].toInt(), w[7].toInt());
    } else if (key == "label") {
      // Four "x y" cells split by '|', one per window in PrintWindowKind order (see the copy
      // below).
      QStringList cells = rest.split('|');
      if (cells.size() != 4) return fail(QStringLiteral("label has four positions"));
      for (int i = 0; i < 4; ++i) {
        QStringList xy = words(cells[i]);
        if (!integers(xy, 0, 2, v)) return fail(QStringLiteral("bad label position"));
        labels[size_t(t->number - 1)][size_t(i)] = QPoint(v[0], v[1]);
      }
    } else if (key == "slot") {
      if (w.size() != 7 && w.size() != 8) return fail(QStringLiteral("slot is role column left top width height [font]"));
      FieldSlot s;
      s.templateNumber = t->number;
      // Slots are numbered from 1 in the order they appear; a "slot" deviation refers to that
      // number.
      s.index = int(t->fieldSlots.size()) + 1;
      if (w[1] != "S" && w[1] != "R") return fail(QStringLiteral("role is S or R"));
      s.role = w[1] == "S" ? Role::kSender : Role::kRecipient;
      s.column = w[2];
      if (!integers(w, 3, 4, v)) return fail(QStringLiteral("bad slot box"));
      s.box = QRect(v[0], v[1], v[2], v[3]);
      // An optional eighth word gives the font size in pixels.
      if (w.size() == 8) s.fontPixels = w[7].toInt();
      t->fieldSlots.push_back(s);
    } else {
      return fail(QStringLiteral("unknown key ") + key);
    }
  }
  // All 36 templates must be present.
  for (int n = 1; n <= 36; ++n)
    if (!seen[size_t(n - 1)]) {
      error = QStringLiteral("templates.txt: template %1 is missing").arg(n);
      return nullptr;
    }
  for (size_t wi = 0; wi < 4; ++wi)
    for (size_t n = 0; n < 36; ++n) {
      cat->templates_[wi][n] = base[n];
      // Each window gets its own copy of the base template, with that window's label point.
      cat->templates_[wi][n].label = labels[n][wi];
    }
  for (const Deviation& d : deviations) {
    // Errors from a deviation report the line it came from.
    lineNo = d.line;
    for (PrintWindowKind w : d.windows) {
      WaybillTemplate& t = cat->templates_[size_t(w)][size_t(d.number - 1)];
      const QStringList& a = d.what;
      std::vector<int> v;
      if (a[0] == "page-length" && a.size() == 2) {
        t.pageLength = a[1].toDouble();
      } else if (a[0] == "band-height" && a.size() == 2) {
        t.bandHeight = a[1].toInt();
      } else if (a[0] == "offset" && a.size() == 2) {
        t.screenOffset = a[1].toInt();
      } else if (a[0] == "picture-box" && integers(a, 1, 4, v)) {
        t.pictureBox = QRect(v[0], v[1], v[2], v[3]);
      } else if (a[0] == "picture-size" && a.size() == 4) {
        t.pictureSize = QSize(a[1].toInt(), a[3].toInt());
        // A picture-size deviation also marks the template as having a large picture.
        t.largePicture = true;
      } else if (a[0] == "slot" && integers(a, 1, 5, v) && v[0] >= 1 && v[0] <= int(t.fieldSlots.size())) {
        t.fieldSlots[size_t(v[0] - 1)].box = QRect(v[1], v[2], v[3], v[4]);
      } else if (a[0] == "print-not-bold" && a.size() == 1) {
        for (FieldSlot& s : t.fieldSlots) s.bold = false;
      } else {
        return fail(QStringLiteral("unknown deviation ") + a.join(' '));
      }
    }
  }
  return cat;
}

const Catalogue& Catalogue::builtIn() {
  // A function-local static, so the catalogue is parsed once, on first use.
  static const std::unique_ptr<Catalogue> cat = [] {
    registerCatalogueResource();
    QFile f(QStringLiteral(":/templates/templates.txt"));
    // Preset, so a resource that cannot be opened reports this message.
    QString error = QStringLiteral("the template catalogue is missing from the program");
    std::unique_ptr<Catalogue> c;
    if (f.open(QIODevice::ReadOnly)) c = parse(QString::fromUtf8(f.readAll()), error);
    if (!c) {
      std::fprintf(stderr, "waybill: %s\n", error.toLocal8Bit().constData());
      // The program cannot run without its templates, so it stops here.
      std::abort();
    }
    return c;
  }();
  return *cat;
}

const WaybillTemplate& Catalogue::get(PrintWindowKind w, int number) const {
  // `number` must be 1 to 36.
  return templates_[size_t(w)][size_t(number - 1)];
}

}  // namespace waybill
