#include "ui/kit/KeyboardActivation.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoreApplication>

#include <algorithm>

namespace karvel {

namespace {

bool isKeyboardFocusedButton(const QObject* object)
{
    return object->inherits("QQuickAbstractButton") && object->property("visualFocus").toBool();
}

bool isPlainKey(const QKeyEvent* event, std::initializer_list<int> keys)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && std::find(keys.begin(), keys.end(), event->key()) != keys.end();
}

} // namespace

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    // The window hands keys to its items without events of their own: the window's is the one.
    auto* window = qobject_cast<QQuickWindow*>(watched);
    QQuickItem* button = window ? window->activeFocusItem() : nullptr;
    if (!button || !isKeyboardFocusedButton(button))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the key goes to the button, which presses on Space itself.
        if (!isPlainKey(key, {Qt::Key_Space}))
            return false;
        event->accept();
        return true;
    }
    // Qt 6.4's buttons take only Space: Return presses them as Space does.
    if (!isPlainKey(key, {Qt::Key_Return, Qt::Key_Enter}))
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    return true;
}

} // namespace karvel
