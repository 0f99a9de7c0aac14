import QtQuick
import Karvel.Bindings

// The window's keys: one shortcut per key bound to a command, following the bindings as they
// change. A focused text field still takes its own editing keys first (Qt offers every key to
// the focused item before matching shortcuts), so typing never plays, pauses or seeks.
Item {
    Repeater {
        model: BindingsController.keyBindings

        Item {
            id: binding

            required property var modelData

            Shortcut {
                sequence: binding.modelData.keys
                // A held key repeats a seek, but presses hold-to-play only once.
                autoRepeat: !binding.modelData.actsWhileHeld
                onActivated: BindingsController.press(binding.modelData.command)
            }
        }
    }
}
