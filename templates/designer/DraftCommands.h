// The undo stack's commands of the designer: each changes a TemplateDraft
// and nothing else, and holds what it needs to put the draft back.  A
// command takes the draft's state before it when it is made, so it is made
// just before it is pushed onto the draft's undo stack, and undone only
// from the state it left (as QUndoStack does).
//
// The commands borrow the draft: it outlives them, as its undo stack is
// its own.
#pragma once

#include <QPoint>
#include <QUndoCommand>

#include "templates/designer/TemplateDraft.h"

namespace waybill {

// A box put into the draft's list or taken out of it at `index`: adding
// one is removing it undone, and the other way round.
class SlotInOutCommand : public QUndoCommand {
 public:
  void redo() override;
  void undo() override;

 protected:
  SlotInOutCommand(TemplateDraft& draft, bool in, int index, const FieldSlot& slot, const QString& text);

 private:
  TemplateDraft& draft_;
  bool in_;
  int index_;
  FieldSlot slot_;
};

// A box added as the last one.
class AddSlotCommand : public SlotInOutCommand {
 public:
  AddSlotCommand(TemplateDraft& draft, const FieldSlot& slot);
};

// Box `index` removed.
class RemoveSlotCommand : public SlotInOutCommand {
 public:
  RemoveSlotCommand(TemplateDraft& draft, int index);
};

// Box `index` moved, sized or given another role, column or height; `text`
// names the change on the undo button.
class ChangeSlotCommand : public QUndoCommand {
 public:
  ChangeSlotCommand(TemplateDraft& draft, int index, const FieldSlot& after, const QString& text);
  void redo() override;
  void undo() override;

 private:
  TemplateDraft& draft_;
  int index_;
  FieldSlot before_, after_;
};

// The branding label moved.
class MoveLabelCommand : public QUndoCommand {
 public:
  MoveLabelCommand(TemplateDraft& draft, QPoint after);
  void redo() override;
  void undo() override;

 private:
  TemplateDraft& draft_;
  QPoint before_, after_;
};

// Another picture, or the picture placed otherwise.
class PictureCommand : public QUndoCommand {
 public:
  PictureCommand(TemplateDraft& draft, const DraftPicture& after, const QString& text);
  void redo() override;
  void undo() override;

 private:
  TemplateDraft& draft_;
  DraftPicture before_, after_;
};

}  // namespace waybill
