#pragma once

#include <QString>

#include <exception>

namespace karvel {

// An error with the Japanese text the user sees. Every failure the application reports
// to a person is one of these, so a screen can always show `description()`.
class Error : public std::exception {
public:
    explicit Error(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// Japanese text for an errno value, for messages that name the failed file and the cause.
QString describeErrno(int errorNumber);

} // namespace karvel
