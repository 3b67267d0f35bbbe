// The moment command states are brought up to date. The frame announces it once after
// whatever may have changed a state (input, a command, a window message, a timer step), as
// the class library's idle processing does after messages; the toolbars of panes and views
// listen while they are shown, so nothing updates at rest or out of sight.
#pragma once

#include <QObject>

namespace platform {

class CommandUIClock : public QObject {
  Q_OBJECT

 public:
  static CommandUIClock& Instance();
  void Tick() { emit tick(); }

 signals:
  void tick();
};

}  // namespace platform
