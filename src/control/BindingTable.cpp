/*
 * Holds each command's bound inputs. It starts from the defaults the commands declare and overlays
 * the JSON object stored under the settings key. assign and unassign keep each control on at most
 * one command and write the whole map back as compact JSON straight away. The dispatcher reads the
 * table through inputs and commandFor.
 */
#include "control/BindingTable.h"

#include "shared/Error.h"
#include "shared/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace karvel::control {

namespace {

// Every known command gets an entry, even one with no defaults. A default text that fails to parse
// throws here, and so from the constructor.
std::map<QString, QList<BindingInput>> defaultInputs()
{
    std::map<QString, QList<BindingInput>> inputs;
    for (const Command& command : allCommands()) {
        QList<BindingInput>& list = inputs[command.id];
        for (const QString& text : command.defaultInputs)
            list.append(parseBindingInput(text));
    }
    return inputs;
}

} // namespace

BindingTable::BindingTable(UserDefaults& defaults)
    : m_defaults(defaults)
{
    reload();
}

QString BindingTable::settingsKey()
{
    return QStringLiteral("bindings");
}

bool BindingTable::reload()
{
    // The held map is swapped for fresh defaults first, so a command missing from the stored
    // object falls back to its defaults rather than keeping an old binding.
    const std::map<QString, QList<BindingInput>> held = std::exchange(m_inputs, defaultInputs());
    if (!m_defaults.contains(settingsKey()))
        return m_inputs != held;
    // Invalid JSON, or a document that is not an object, yields an empty object and leaves pure
    // defaults.
    const QJsonObject stored = QJsonDocument::fromJson(m_defaults.stringValue(settingsKey()).toUtf8()).object();
    for (auto entry = stored.begin(); entry != stored.end(); ++entry) {
        // Entries for ids that no command has are skipped.
        if (!findCommand(entry.key()))
            continue;
        QList<BindingInput> inputs;
        for (const QJsonValue& value : entry.value().toArray()) {
            // A hand-edited entry that no longer reads is dropped rather than losing the rest.
            try {
                inputs.append(parseBindingInput(value.toString()));
            } catch (const Error&) {
            }
        }
        // A stored entry replaces the defaults wholly, so an empty array leaves the command
        // unbound.
        m_inputs[entry.key()] = inputs;
    }
    return m_inputs != held;
}

QList<BindingInput> BindingTable::inputs(const QString& commandId) const
{
    const auto found = m_inputs.find(commandId);
    return found == m_inputs.end() ? QList<BindingInput>{} : found->second;
}

const Command* BindingTable::commandFor(const BindingInput& input) const
{
    // std::map iterates in id order, so if stored JSON bound one control to two commands, the id
    // that sorts first wins.
    for (const auto& [commandId, inputs] : m_inputs) {
        for (const BindingInput& bound : inputs) {
            if (bound.sameControl(input))
                return findCommand(commandId);
        }
    }
    return nullptr;
}

const Command& BindingTable::requireCommand(const QString& commandId) const
{
    const Command* command = findCommand(commandId);
    if (!command)
        throw Error(QStringLiteral("「%1」という操作はありません").arg(commandId));
    return *command;
}

void BindingTable::assign(const QString& commandId, const BindingInput& input, bool takeFromOther)
{
    const Command& command = requireCommand(commandId);
    // For example, binding holdToPlay to midi:cc:64 is refused, while midi:cc:64:hold is accepted.
    if (command.actsWhileHeld && !input.reportsRelease())
        throw Error(QStringLiteral("「%1」には離したことが分かる入力（キー、MIDIノート、midi:cc:N:hold）が要ります: %2")
                        .arg(command.title, input.text()));
    const Command* owner = commandFor(input);
    if (owner && owner->id != command.id && !takeFromOther)
        throw Error(QStringLiteral("%1 はすでに「%2」に割り当てられています").arg(input.label(), owner->title));
    // The control is removed from every command, this one included. Reassigning it with a
    // different hold therefore replaces the old entry instead of adding a second one.
    for (auto& [ownerId, inputs] : m_inputs)
        inputs.removeIf([&input](const BindingInput& bound) { return bound.sameControl(input); });
    m_inputs[command.id].append(input);
    save();
}

void BindingTable::unassign(const QString& commandId, const BindingInput& input)
{
    const Command& command = requireCommand(commandId);
    QList<BindingInput>& inputs = m_inputs[command.id];
    // removeAll compares with full equality, hold included, so unassigning midi:cc:64 leaves
    // midi:cc:64:hold bound.
    if (inputs.removeAll(input) == 0)
        throw Error(QStringLiteral("%1 は「%2」に割り当てられていません").arg(input.label(), command.title));
    save();
}

void BindingTable::resetToDefaults()
{
    // With the key gone, reload returns defaultInputs() rather than a saved copy.
    m_defaults.remove(settingsKey());
    m_inputs = defaultInputs();
}

void BindingTable::save()
{
    QJsonObject stored;
    for (const auto& [commandId, inputs] : m_inputs) {
        QJsonArray texts;
        for (const BindingInput& input : inputs)
            texts.append(input.text());
        stored.insert(commandId, texts);
    }
    // Every command is written, including those with empty arrays, so an explicit unbinding
    // survives reload.
    m_defaults.setValue(settingsKey(), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

} // namespace karvel::control
