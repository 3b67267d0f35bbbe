// The address boxes of the browser view and the cloud-drive pane: Enter opens exactly what
// was typed, every time.
#pragma once

class QComboBox;
class QEvent;
class QObject;

namespace library {

// No completion from the box's list changes the typed text, and `watcher` sees the keys
// both of the box and of its edit field (which passes the focus to the box).
void WatchAddressBoxKeys(QComboBox* box, QObject* watcher);
// True for Enter pressed in the box or its edit field.
bool IsEnterInAddressBox(const QComboBox* box, const QObject* watched, const QEvent* e);

}  // namespace library
