#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// Upper-case 8-4-4-4-12 text, the form every stored or sent identifier takes.
QString uuidText(const QUuid& id);

// Accepts exactly 8-4-4-4-12 hexadecimal digits in either case; anything else is nullopt.
std::optional<QUuid> parseUuid(const QString& text);

QUuid makeUuid();

} // namespace karvel
