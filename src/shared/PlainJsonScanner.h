#pragma once

#include "shared/Json.h"

#include <QByteArray>

namespace karvel::json {

// A fast first reading of JSON in the plain form the stores write: no \u escapes, no
// integers longer than 18 digits, nesting under 64 levels. It hands the same events to
// `handler` as Value::sax_parse would, in the same order, and returns true when it read
// the whole text. On anything outside that form, or text that may not be JSON, it returns
// false having decided nothing, and the caller reads the text again with Value::sax_parse,
// whose verdict counts. An exception thrown by the handler passes through.
bool scanPlainJson(const QByteArray& bytes, nlohmann::json_sax<Value>& handler);

} // namespace karvel::json
