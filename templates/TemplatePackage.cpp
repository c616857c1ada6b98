/*
 * Packs one template and its picture into a single text file and unpacks it again.
 * templatePackageText writes a header, the template's file name, the template text with each line
 * behind '|', the picture as base64 lines behind '=', and an end line. parseTemplatePackage reads
 * those parts in that order, then parses the template and checks the picture before returning
 * either a package or a problem. exportOwnTemplate and importTemplatePackage join this to the
 * templates' folder: import hands the unpacked template to saveOwnTemplate.
 */
#include "templates/TemplatePackage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"

namespace waybill {

namespace {

const QByteArray kHeader = "waybill-template-package";
constexpr qsizetype kMaxTemplateText = 256 * 1024;
constexpr qsizetype kMaxPictureBytes = 32 * 1024 * 1024;
constexpr qsizetype kMaxNameLength = 100;
// 76 characters per base64 line, as in MIME.
constexpr int kBase64LineLength = 76;

using Result = std::variant<TemplatePackage, PackageProblem>;

PackageProblem problem(PackageProblem::Kind kind, const QString& detail) { return PackageProblem{kind, detail}; }

// A name that can only mean a file of the templates' folder: no folder in
// it, no hidden file, nothing a shell or the template file would read
// otherwise.
bool plainName(const QString& name) {
  // For example, "form.wbt" passes, while "../form.wbt", ".hidden" and "my form.wbt" fail.
  if (name.isEmpty() || name.size() > kMaxNameLength || name.startsWith('.')) return false;
  for (QChar c : name)
    if (c == '/' || c == '\\' || c.isSpace() || c.category() == QChar::Other_Control) return false;
  return true;
}

QString suffixOf(const QString& name) { return QFileInfo(name).suffix().toLower(); }

}  // namespace

QByteArray templatePackageText(const WaybillTemplate& t, const QString& templateName, const QString& pictureName,
                               const QByteArray& picture) {
  WaybillTemplate named = t;
  // The template names pictureName only when picture bytes come with it, so its text never names a
  // picture the package lacks.
  named.pictureFile = picture.isEmpty() ? QString() : pictureName;
  QByteArray out = kHeader + ' ' + QByteArray::number(kTemplatePackageVersion) + '\n';
  out += "template " + templateName.toUtf8() + '\n';
  QStringList lines = templateFileText(named).split('\n');
  // Drops the empty piece left by the final newline, so no stray '|' line is written.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  // An empty line becomes a bare '|' with no trailing blank. The reader takes both "|" and "|
  // text".
  for (const QString& line : lines) out += (line.isEmpty() ? QByteArray("|") : "| " + line.toUtf8()) + '\n';
  if (!picture.isEmpty()) {
    out += "picture " + pictureName.toUtf8() + '\n';
    const QByteArray encoded = picture.toBase64();
    // For example, 100 picture bytes encode to 136 base64 characters: one line of 76 and one of
    // 60.
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
      out += "= " + encoded.mid(at, kBase64LineLength) + '\n';
  }
  out += "end\n";
  return out;
}

Result parseTemplatePackage(const QByteArray& bytes) {
  using K = PackageProblem::Kind;
  if (bytes.size() > kMaxPackageBytes)
    return problem(K::kOversize, QStringLiteral("文件有 %1 字节，超过 %2 字节").arg(bytes.size()).arg(kMaxPackageBytes));
  // Checked on the raw bytes before any decoding, so a file that is not a package is told apart
  // from a damaged one.
  if (!bytes.startsWith(kHeader + ' ')) return problem(K::kNotAPackage, {});
  const QString text = QString::fromUtf8(bytes);
  // Invalid UTF-8 is replaced when decoded, so re-encoding the text no longer matches the bytes.
  if (text.toUtf8() != bytes) return problem(K::kDamaged, QStringLiteral("文件不是 UTF-8 文本"));
  QStringList lines = text.split('\n');
  // A package carried through a Windows computer may end its lines in CR LF.
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);

  // The rest of the first line after the header and its space. " 1" and "1 " fail the trimmed
  // check, as does anything toInt refuses.
  const QString version = lines[0].mid(kHeader.size() + 1);
  bool ok = false;
  if (version.toInt(&ok) != kTemplatePackageVersion || !ok || version != version.trimmed())
    return problem(K::kBadVersion, version);

  qsizetype i = 1;
  // Reads line i as "key value" and advances only on a match, so an absent optional key such as
  // picture leaves i in place.
  auto keyed = [&](const QString& key) -> std::optional<QString> {
    if (i < lines.size() && lines[i].startsWith(key + ' ')) return lines[i++].mid(key.size() + 1);
    return std::nullopt;
  };
  TemplatePackage p;
  auto templateName = keyed(QStringLiteral("template"));
  if (!templateName) return problem(K::kDamaged, QStringLiteral("第 %1 行应是模板的文件名").arg(i + 1));
  if (!plainName(*templateName)) return problem(K::kPathInName, *templateName);
  if (suffixOf(*templateName) != QStringLiteral("wbt"))
    return problem(K::kDamaged, QStringLiteral("模板的文件名“%1”不以 .wbt 结尾").arg(*templateName));
  p.templateName = *templateName;
  QString templateText;
  // Collects lines while they are "|" or start with "| ". mid(2) turns "| caption x" into "caption
  // x" and "|" into an empty line.
  for (; i < lines.size() && (lines[i] == QStringLiteral("|") || lines[i].startsWith(QStringLiteral("| "))); ++i) {
    templateText += lines[i].mid(2) + '\n';
    // Checked line by line, so reading stops at the first line past the cap.
    if (templateText.size() > kMaxTemplateText)
      return problem(K::kOversize, QStringLiteral("模板超过 %1 字节").arg(kMaxTemplateText));
  }
  if (auto pictureName = keyed(QStringLiteral("picture"))) {
    if (!plainName(*pictureName)) return problem(K::kPathInName, *pictureName);
    const QString suffix = suffixOf(*pictureName);
    if (suffix != QStringLiteral("jpg") && suffix != QStringLiteral("jpeg") && suffix != QStringLiteral("png"))
      return problem(K::kBadPicture, QStringLiteral("“%1”的名字不是 JPEG 或 PNG 图片").arg(*pictureName));
    p.pictureName = *pictureName;
    QByteArray encoded;
    for (; i < lines.size() && lines[i].startsWith(QStringLiteral("= ")); ++i) {
      encoded += lines[i].mid(2).toLatin1();
      // Every 4 base64 characters give at most 3 bytes, which bounds the picture before any
      // decoding. For example, 4,000,000 characters give at most 3,000,000 bytes.
      if (encoded.size() / 4 * 3 > kMaxPictureBytes)
        return problem(K::kOversize, QStringLiteral("图片超过 %1 字节").arg(kMaxPictureBytes));
    }
    // Any character outside base64 aborts the decoding.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // An empty picture is refused too, because a picture line promised one.
    if (!decoded || decoded.decoded.isEmpty())
      return problem(K::kDamaged, QStringLiteral("图片的 base64 文字已损坏"));
    p.picture = decoded.decoded;
  }
  // A non-empty line left over fits none of the parts. If only blank lines are left, the file was
  // cut short.
  if (i >= lines.size() || lines[i] != QStringLiteral("end")) {
    bool rest = false;
    for (qsizetype k = i; k < lines.size(); ++k) rest = rest || !lines[k].isEmpty();
    return problem(K::kDamaged, rest ? QStringLiteral("第 %1 行不属于模板文件").arg(i + 1)
                                     : QStringLiteral("文件不完整：缺少结束行"));
  }
  // Only empty lines may follow the end line, such as the empty piece after the last newline.
  for (++i; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) return problem(K::kDamaged, QStringLiteral("结束行之后还有第 %1 行").arg(i + 1));

  QString why;
  // The same parser as for template files, so a package can carry nothing a template file could
  // not.
  auto t = parseTemplateFile(templateText, why);
  if (!t) return problem(K::kBadTemplate, why);
  // The template's picture line and the package's picture must agree: both empty, or the same bare
  // name.
  if (t->pictureFile != p.pictureName)
    return problem(K::kDamaged, QStringLiteral("模板要的图片是“%1”，文件里带的却是“%2”")
                                    .arg(t->pictureFile, p.pictureName));
  p.t = *t;

  if (!p.picture.isEmpty()) {
    // The size first, from the header: a small file can claim a picture
    // that would take gigabytes to decode.
    QBuffer buffer(&p.picture);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png") return problem(K::kBadPicture, QStringLiteral("不是 JPEG 或 PNG 图片"));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return problem(K::kBadPicture, QStringLiteral("图片没有尺寸"));
    // Multiplied in 64 bits so that width × height cannot overflow.
    if (qint64(size.width()) * size.height() > kMaxPicturePixels)
      return problem(K::kOversize, QStringLiteral("图片有 %1 × %2 像素").arg(size.width()).arg(size.height()));
    // The whole picture is decoded only after its size has passed.
    if (reader.read().isNull()) return problem(K::kBadPicture, QStringLiteral("图片无法解码"));
  }
  return p;
}

Result readTemplatePackage(const QString& path) {
  using K = PackageProblem::Kind;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return problem(K::kUnreadable, f.errorString());
  if (f.size() > kMaxPackageBytes)
    return problem(K::kOversize, QStringLiteral("文件有 %1 字节，超过 %2 字节").arg(f.size()).arg(kMaxPackageBytes));
  // Reads at most one byte over the limit, so a file that grew after the size check still fails
  // parseTemplatePackage's size check.
  return parseTemplatePackage(f.read(kMaxPackageBytes + 1));
}

QString exportOwnTemplate(const QString& templatePath, const QString& packagePath) {
  const TemplateFileEntry e = readTemplateFile(templatePath);
  if (!e.loaded) return QStringLiteral("%1: %2").arg(QFileInfo(templatePath).fileName(), e.problem);
  // Names a package reader takes, whatever the files were called by hand.
  const QByteArray picture = ownPictureBytes(*e.loaded);
  const QFileInfo pictureFile(e.loaded->pictureFile);
  // For example, a picture "My Form.JPG" travels as "My_Form.jpg", and a template "a b.wbt" as
  // "a_b.wbt".
  const QString pictureName =
      picture.isEmpty() ? QString() : templateStem(pictureFile.completeBaseName()) + '.' + pictureFile.suffix().toLower();
  const QString templateName = templateStem(QFileInfo(templatePath).completeBaseName()) + QStringLiteral(".wbt");
  // The package is written whole through a temporary file.
  return replaceFileWhole(packagePath, templatePackageText(*e.loaded, templateName, pictureName, picture));
}

std::optional<QString> importTemplatePackage(const QString& packagePath, const QString& folder,
                                             PackageProblem& problem) {
  auto read = readTemplatePackage(packagePath);
  if (auto* p = std::get_if<PackageProblem>(&read)) {
    problem = *p;
    return std::nullopt;
  }
  const TemplatePackage& p = std::get<TemplatePackage>(read);
  QString error;
  // The package's template name only suggests the stem. With no `replacing`, saveOwnTemplate makes
  // the stem unique, so an import never takes an existing template's file.
  auto saved = saveOwnTemplate(folder, p.t, p.picture, QString(), error, QFileInfo(p.templateName).completeBaseName());
  if (!saved) {
    // Any failure to save is reported as kCannotSave, with saveOwnTemplate's own wording.
    problem = PackageProblem{PackageProblem::kCannotSave, error};
    return std::nullopt;
  }
  return saved->templatePath;
}

}  // namespace waybill
