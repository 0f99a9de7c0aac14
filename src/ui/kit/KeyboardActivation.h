#pragma once

#include <QObject>

namespace karvel {

// Space and Return press the button the keyboard moved to (Tab, Shift+Tab), ahead of the
// window's Space command. A button focused by a click leaves Space to the command, so
// clicking shuffle and then pressing Space still plays or pauses.
class KeyboardActivation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace karvel
