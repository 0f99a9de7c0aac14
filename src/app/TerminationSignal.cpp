/*
 * Turns SIGTERM, SIGINT and SIGHUP into the received() Qt signal on the main thread. The handler
 * writes one byte into a non-blocking socket pair. A QSocketNotifier on the read end wakes the
 * event loop, and drain empties the pair and emits. The write end sits in a file-scope variable
 * because the handler has no object to reach.
 */
#include "app/TerminationSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace karvel {

namespace {

// A logout or `kill`, Ctrl+C in the terminal that started it, and that terminal closing.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only the constructor and destructor change this; the handler only reads it, hence volatile
// sig_atomic_t.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminate(int)
{
    // write can change errno while the interrupted code may be reading it, so errno is put back
    // before returning.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return; // the signals then end the process as they always did
    m_readEnd = ends[0];
    writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignal::drain);

    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignal::~TerminationSignal()
{
    if (m_readEnd < 0)
        return;
    // The default actions come back before the write end closes, so no handler runs against a
    // closed descriptor.
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    m_notifier.reset();
    ::close(writeEnd);
    writeEnd = -1;
    ::close(m_readEnd);
}

void TerminationSignal::drain()
{
    char bytes[64];
    // The read end is non-blocking, so the loop stops once the pair is empty; several signals
    // arriving together yield one received().
    while (::read(m_readEnd, bytes, sizeof bytes) > 0) {
    }
    emit received();
}

} // namespace karvel
