#pragma once

#include <QObject>

namespace karvel {

// Points `current` at `store` and moves the receiver's reload from the old store's change
// signal to the new one's. False when nothing changed.
template <typename Pointer, typename Store, typename Receiver>
bool rebindStore(Pointer& current, Store* store, Receiver* receiver, void (Store::*changed)(), void (Receiver::*reload)())
{
    if (store == current)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = store;
    if (current)
        QObject::connect(current, changed, receiver, reload);
    return true;
}

} // namespace karvel
