/*
 * Turns completion off on a combo box, sends its events through a watcher's filter and tells that
 * filter which are Enter.
 */
#include "library/address_box.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace library {

void WatchAddressBoxKeys(QComboBox* box, QObject* watcher) {
  box->setCompleter(nullptr);
  box->installEventFilter(watcher);
  // Qt gives a null lineEdit() for a non-editable box, so make it editable first.
  box->lineEdit()->installEventFilter(watcher);
}

bool IsEnterInAddressBox(const QComboBox* box, const QObject* watched, const QEvent* e) {
  if (!box || e->type() != QEvent::KeyPress || (watched != box && watched != box->lineEdit())) return false;
  const int key = static_cast<const QKeyEvent*>(e)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace library
