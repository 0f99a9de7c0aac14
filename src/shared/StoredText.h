#pragma once

#include <QString>

#include <optional>

namespace karvel {

// Text as it may be kept and sent: without U+0000, which the sync server's JSON refuses, so one
// such title would fail every later push.
QString storableText(QString text);
std::optional<QString> storableText(const std::optional<QString>& text);

} // namespace karvel
