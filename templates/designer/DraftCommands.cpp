/*
 * Undo commands that each set one part of a TemplateDraft. SlotInOutCommand runs insertSlot or
 * removeSlot as in_ says, and the opposite on undo; its two subclasses only fix its arguments. The
 * others keep the value read from the draft at construction and the value to set, and put one or
 * the other.
 */
#include "templates/designer/DraftCommands.h"

namespace waybill {

SlotInOutCommand::SlotInOutCommand(TemplateDraft& draft, bool in, int index, const FieldSlot& slot, const QString& text)
    : QUndoCommand(text), draft_(draft), in_(in), index_(index), slot_(slot) {}

// A box taken out goes back to its place in the order: the file numbers
// the slots by it.
void SlotInOutCommand::redo() {
  if (in_) draft_.insertSlot(index_, slot_);
  else draft_.removeSlot(index_);
}

void SlotInOutCommand::undo() {
  if (in_) draft_.removeSlot(index_);
  else draft_.insertSlot(index_, slot_);
}

// The index is the current count, so the box goes last and undo removes that last one.
AddSlotCommand::AddSlotCommand(TemplateDraft& draft, const FieldSlot& slot)
    : SlotInOutCommand(draft, true, int(draft.fieldSlots().size()), slot, QStringLiteral("添加字段")) {}

// The box is copied before removal so undo can insert it back; index must be valid, as it is read
// unchecked.
RemoveSlotCommand::RemoveSlotCommand(TemplateDraft& draft, int index)
    : SlotInOutCommand(draft, false, index, draft.fieldSlots()[size_t(index)], QStringLiteral("删除字段")) {}

ChangeSlotCommand::ChangeSlotCommand(TemplateDraft& draft, int index, const FieldSlot& after, const QString& text)
    : QUndoCommand(text), draft_(draft), index_(index), before_(draft.fieldSlots()[size_t(index)]), after_(after) {}

void ChangeSlotCommand::redo() { draft_.setSlot(index_, after_); }

void ChangeSlotCommand::undo() { draft_.setSlot(index_, before_); }

MoveLabelCommand::MoveLabelCommand(TemplateDraft& draft, QPoint after)
    : QUndoCommand(QStringLiteral("移动软件标签")), draft_(draft), before_(draft.label()), after_(after) {}

void MoveLabelCommand::redo() { draft_.setLabel(after_); }

void MoveLabelCommand::undo() { draft_.setLabel(before_); }

PictureCommand::PictureCommand(TemplateDraft& draft, const DraftPicture& after, const QString& text)
    : QUndoCommand(text), draft_(draft), before_(draft.picture()), after_(after) {}

void PictureCommand::redo() { draft_.setPicture(after_); }

void PictureCommand::undo() { draft_.setPicture(before_); }

}  // namespace waybill
