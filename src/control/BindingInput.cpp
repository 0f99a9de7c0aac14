/*
 * Parses the textual binding forms into BindingInput values and renders them back, both as
 * canonical text and as a label for people. Parse failures throw an Error that carries the
 * original text and a reason. Key text is normalised through QKeySequence's portable form, so a
 * parsed key's text() is canonical.
 */
#include "control/BindingInput.h"

#include "shared/Error.h"

#include <QKeySequence>
#include <QStringList>

namespace karvel::control {

namespace {

Error malformed(const QString& text, const QString& reason)
{
    return Error(QStringLiteral("入力「%1」が読めません: %2").arg(text, reason));
}

// Accepts only integers from 0 to 127. Inputs such as "128", "-1" or "x" all throw.
int midiNumber(const QString& text, const QString& word)
{
    bool isNumber = false;
    const int number = word.toInt(&isNumber);
    if (!isNumber || number < 0 || number > 127)
        throw malformed(text, QStringLiteral("番号は0から127の整数です"));
    return number;
}

BindingInput parseKey(const QString& text, const QString& keys)
{
    // Whitespace-only key text is refused before QKeySequence sees it.
    if (keys.trimmed().isEmpty())
        throw malformed(text, QStringLiteral("キーがありません"));
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // Exactly one chord is allowed. "Ctrl+K, Ctrl+C" counts as two and is refused, and text Qt
    // cannot read fails one of these tests.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        throw malformed(text, QStringLiteral("キーは「Ctrl+Shift+L」のように一つ書きます"));
    BindingInput input;
    input.kind = BindingInput::Kind::key;
    // The stored text is Qt's own rendering, so different spellings of one chord end up with the
    // same text.
    input.keys = sequence.toString(QKeySequence::PortableText);
    return input;
}

BindingInput parseMidi(const QString& text, const QStringList& words)
{
    const QString usage = QStringLiteral("midi:note:N、midi:cc:N、midi:cc:N:hold、midi:pc:N のどれかです");
    if (words.size() < 3)
        throw malformed(text, usage);
    BindingInput input;
    // The number is checked before the kind, so "midi:foo:200" reports the range error rather than
    // the usage.
    input.number = midiNumber(text, words[2]);
    // The word count pins each form. "midi:note:60:hold" has four words and falls to the usage
    // error, as does "midi:cc:64:x".
    if (words[1] == QStringLiteral("note") && words.size() == 3)
        input.kind = BindingInput::Kind::note;
    else if (words[1] == QStringLiteral("pc") && words.size() == 3)
        input.kind = BindingInput::Kind::programChange;
    else if (words[1] == QStringLiteral("cc") && words.size() == 3)
        input.kind = BindingInput::Kind::controlChange;
    else if (words[1] == QStringLiteral("cc") && words.size() == 4 && words[3] == QStringLiteral("hold")) {
        input.kind = BindingInput::Kind::controlChange;
        input.hold = true;
    } else
        throw malformed(text, usage);
    return input;
}

} // namespace

BindingInput parseBindingInput(const QString& text)
{
    // Key text is taken whole before any splitting, so a colon inside the key text is not read as
    // a separator.
    if (text.startsWith(QStringLiteral("key:")))
        return parseKey(text, text.mid(4));
    const QStringList words = text.split(QLatin1Char(':'));
    // split yields at least one word, so first() is defined even for empty text. Empty text then
    // fails this test and gets the prefix error.
    if (words.first() == QStringLiteral("midi"))
        return parseMidi(text, words);
    throw malformed(text, QStringLiteral("「key:」か「midi:」で始めます"));
}

QString BindingInput::text() const
{
    switch (kind) {
    case Kind::key: return QStringLiteral("key:") + keys;
    case Kind::note: return QStringLiteral("midi:note:%1").arg(number);
    // The suffix appears only for controllers, giving "midi:cc:64:hold" or "midi:cc:64".
    case Kind::controlChange: return QStringLiteral("midi:cc:%1%2").arg(number).arg(hold ? QStringLiteral(":hold") : QString());
    case Kind::programChange: return QStringLiteral("midi:pc:%1").arg(number);
    }
    return {};
}

QString BindingInput::label() const
{
    switch (kind) {
    case Kind::key: return QKeySequence::fromString(keys, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    case Kind::note: return QStringLiteral("MIDIノート %1").arg(number);
    case Kind::controlChange:
        return QStringLiteral("MIDI CC %1%2").arg(number).arg(hold ? QStringLiteral("（押している間）") : QString());
    case Kind::programChange: return QStringLiteral("MIDIプログラム %1").arg(number);
    }
    return {};
}

bool BindingInput::reportsRelease() const
{
    // A program change has no release. A controller reports one only when marked hold.
    return kind == Kind::key || kind == Kind::note || (kind == Kind::controlChange && hold);
}

bool BindingInput::sameControl(const BindingInput& other) const
{
    // hold is left out, so midi:cc:64 and midi:cc:64:hold are the same control, while operator==
    // tells them apart.
    return kind == other.kind && keys == other.keys && number == other.number;
}

} // namespace karvel::control
