/*
 * Carries the designer's draft to and from disk. loadFormPicture reads and checks an image, and
 * openDraft fills the draft from a template file. checkDraft finds the first reason not to save.
 * saveDraft runs that check, takes the picture's bytes from savedPictureBytes, writes through
 * saveOwnTemplate and marks the draft saved, returning any failure as a user-facing message in a
 * DraftProblem.
 */
#include "templates/designer/DraftFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"
#include "templates/designer/TestSheet.h"

namespace waybill {

LoadedPicture loadFormPicture(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  QImageReader reader(path);
  // A phone's photo says how it was held; the form is seen upright.
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (!QFileInfo(path).isFile()) return {{}, QStringLiteral("找不到图片“%1”。").arg(name)};
  if (format != "jpeg" && format != "png") return {{}, QStringLiteral("“%1”不是 JPEG 或 PNG 图片。").arg(name)};
  // Asked before decoding: the header tells the size.
  const QSize size = reader.size();
  // Multiplied in 64 bits: 50000 × 50000 is 2.5 billion, past an int. A 12000 × 9000 picture, 108
  // million pixels, is refused.
  if (qint64(size.width()) * size.height() > kMaxPicturePixels)
    return {{}, QStringLiteral("图片“%1”太大（%2 × %3 像素），请先把它缩小。").arg(name).arg(size.width()).arg(size.height())};
  const QImage image = reader.read();
  if (image.isNull()) return {{}, QStringLiteral("无法读取图片“%1”：%2").arg(name, reader.errorString())};
  return {image, {}};
}

QString openDraft(const QString& path, TemplateDraft& draft) {
  const TemplateFileEntry e = readTemplateFile(path);
  if (!e.loaded) return QStringLiteral("无法打开模板“%1”：%2").arg(QFileInfo(path).fileName(), e.problem);
  draft.load(*e.loaded, ownPictureBytes(*e.loaded), e.path);
  return {};
}

DraftProblem checkDraft(const TemplateDraft& draft) {
  using Where = DraftProblem::Where;
  const WaybillTemplate t = draft.designedTemplate();
  // The checks run in this order and the first failure is returned; an empty courier passes.
  if (t.caption.isEmpty()) return {Where::kCaption, -1, QStringLiteral("请填写模板名称。")};
  if (!isValidCaption(t.caption))
    return {Where::kCaption, -1, QStringLiteral("模板名称最多 %1 个字，不能含有“#”或换行。").arg(kMaxCaptionLength)};
  if (!t.courier.isEmpty() && !isValidCaption(t.courier))
    return {Where::kCourier, -1, QStringLiteral("快递公司的名称最多 %1 个字，不能含有“#”或换行。").arg(kMaxCaptionLength)};
  if (t.fieldSlots.empty()) return {Where::kSlots, -1, QStringLiteral("请先添加字段。")};
  // The template file refuses these too, but its reason names no box.
  const QRect sheet(QPoint(0, 0), draft.sheetSize());
  // QRect::contains of a rectangle holds only when it lies wholly inside, so a box one pixel over
  // the edge is outside; the first such box in list order is named.
  for (size_t i = 0; i < t.fieldSlots.size(); ++i)
    if (!sheet.contains(t.fieldSlots[i].box))
      return {Where::kSlot, int(i),
              QStringLiteral("字段“%1”超出了纸张，请把它移回纸内或加大纸张。").arg(sampleText(t.fieldSlots[i]))};
  if (!sheet.contains(draft.labelBox()))
    return {Where::kLabel, -1, QStringLiteral("软件标签超出了纸张，请把它移回纸内或加大纸张。")};
  return {};
}

QByteArray savedPictureBytes(const TemplateDraft& draft) {
  const DraftPicture& picture = draft.picture();
  if (picture.image.isNull()) return {};
  // A picture saved before and not moved since is kept as it is, not
  // compressed once more.
  if (!picture.bytes.isEmpty() && draft.pictureCoversSheet() && !pictureSuffix(picture.bytes).isEmpty())
    return picture.bytes;
  // Any other picture is re-encoded from sheetPicture() as a JPEG at quality 90.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(draft.sheetPicture());
  return bytes;
}

DraftProblem saveDraft(TemplateDraft& draft, const QString& folder) {
  DraftProblem problem = checkDraft(draft);
  if (!problem.ok()) return problem;
  QString error;
  auto written = saveOwnTemplate(folder, draft.designedTemplate(), savedPictureBytes(draft), draft.filePath(), error);
  if (!written) return {DraftProblem::Where::kFiles, -1, QStringLiteral("模板没有保存：%1").arg(error)};
  // The written path becomes the draft's file, so the next save replaces it rather than making
  // another.
  draft.markSaved(written->templatePath);
  return {};
}

}  // namespace waybill
