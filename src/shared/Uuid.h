#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>

namespace karvel {

// Upper-case 8-4-4-4-12 text, the form every stored or sent identifier takes.
QString uuidText(const QUuid& id);

// Accepts exactly 8-4-4-4-12 hexadecimal digits in either case; anything else is nullopt.
std::optional<QUuid> parseUuid(const QString& text);
// The same over UTF-8 text, which can only match as ASCII.
std::optional<QUuid> parseUuid(std::string_view text);

QUuid makeUuid();

} // namespace karvel
