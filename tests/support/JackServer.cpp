#include "JackServer.h"

#include <QCoreApplication>

namespace karvel::test {

JackServer::JackServer()
    : m_name(QStringLiteral("karvel-test-%1").arg(QCoreApplication::applicationPid()))
    , m_process(std::make_unique<QProcess>())
{
    qputenv("JACK_DEFAULT_SERVER", m_name.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    // Without it jackd asks the session bus for the sound card, which the dummy driver does not use.
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    start();
}

bool JackServer::start()
{
    // Synchronous, with a long client timeout: on a busy machine the dummy driver's cycle otherwise
    // runs on without a late client, and the MIDI it was to pass on in that cycle is lost.
    m_process->start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("--timeout"),
                                                QStringLiteral("10000"), QStringLiteral("-n"), m_name, QStringLiteral("-d"),
                                                QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
                                                QStringLiteral("-p"), QStringLiteral("256")});
    m_running = false;
    if (!m_process->waitForStarted(10000))
        return false;
    QProcess wait;
    wait.start(QStringLiteral("jack_wait"), {QStringLiteral("-s"), m_name, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("10")});
    m_running = wait.waitForFinished(15000) && wait.exitCode() == 0 && m_process->state() == QProcess::Running;
    return m_running;
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    m_running = false;
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString JackServer::log() const
{
    return QString::fromLocal8Bit(m_process->readAll());
}

} // namespace karvel::test
