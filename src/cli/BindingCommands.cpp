/*
 * Implements the bindings command, which lists, sets, unsets or resets the key and MIDI inputs
 * bound to commands. The BindingTable behind it is built over the standard user defaults. The
 * first positional word picks the action. Each action checks the total count of positional words,
 * that first word included.
 */
#include "cli/BindingCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "control/BindingTable.h"
#include "control/Commands.h"
#include "shared/Json.h"
#include "shared/UserDefaults.h"

namespace karvel::cli {

namespace {

using control::BindingInput;
using control::BindingTable;
using control::Command;

QStringList inputTexts(const BindingTable& table, const Command& command)
{
    QStringList texts;
    // Each input appears in its text form, in the order the table returns them.
    for (const BindingInput& input : table.inputs(command.id))
        texts.append(input.text());
    return texts;
}

void printBindings(const BindingTable& table, bool asJson)
{
    if (asJson) {
        // The JSON covers every command, with no inputs too, and reports availability as a field;
        // the text rows mark an unavailable command in its title instead.
        json::Ordered array = json::Ordered::array();
        for (const Command& command : control::allCommands()) {
            json::Ordered object = json::Ordered::object();
            object["command"] = json::utf8(command.id);
            object["title"] = json::utf8(command.title);
            object["available"] = command.isAvailable;
            json::Ordered inputs = json::Ordered::array();
            for (const QString& text : inputTexts(table, command))
                inputs.push_back(json::utf8(text));
            object["inputs"] = std::move(inputs);
            array.push_back(std::move(object));
        }
        printBytes(json::encode(array));
        return;
    }
    for (const Command& command : control::allCommands()) {
        const QString title = command.isAvailable ? command.title : command.title + QStringLiteral("（未対応）");
        // Each row has three columns: id, title, and the inputs joined by spaces.
        printRow({command.id, title, inputTexts(table, command).join(QLatin1Char(' '))});
    }
}

} // namespace

int runBindingsCommand(const QStringList& words)
{
    const QString usage = QStringLiteral(
        "bindings list [--json] | bindings set COMMAND INPUT [--move] | bindings unset COMMAND INPUT | bindings reset");
    // No valued options. Both flags parse for every action, but only list reads --json and only
    // set reads --move.
    const Arguments arguments(words, {}, {QStringLiteral("--json"), QStringLiteral("--move")});
    BindingTable table(UserDefaults::standard());
    // With no words at all the action is empty and ends in the usage error below.
    const QString action = arguments.positional(0);
    if (action == QStringLiteral("list")) {
        arguments.requirePositional(1, usage);
        printBindings(table, arguments.flag(QStringLiteral("--json")));
        return 0;
    }
    if (action == QStringLiteral("set")) {
        arguments.requirePositional(3, usage);
        // The third word becomes a BindingInput through parseBindingInput, and --move goes to
        // assign as its third argument.
        table.assign(arguments.positional(1), control::parseBindingInput(arguments.positional(2)), arguments.flag(QStringLiteral("--move")));
        return 0;
    }
    if (action == QStringLiteral("unset")) {
        arguments.requirePositional(3, usage);
        table.unassign(arguments.positional(1), control::parseBindingInput(arguments.positional(2)));
        return 0;
    }
    if (action == QStringLiteral("reset")) {
        arguments.requirePositional(1, usage);
        table.resetToDefaults();
        return 0;
    }
    throw usageError(usage);
}

} // namespace karvel::cli
