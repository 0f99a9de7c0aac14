/*
 * Turns the options in m_setup into the engine's drill through DrillTransport, and runs lyric-line
 * drills by setting the engine's A–B loop to one line at a time. apply is the one place where a
 * drill is handed to the engine, and setSetup, setDrilling, loopLine and drillLineByLine all reach
 * it. The engine's pass and stop callbacks return as notePass and drillStopped. These report
 * finished passes and, in a line-by-line drill, move the loop on to the next line. A non-empty
 * m_lineStarts is what marks a line-by-line drill.
 */
#include "ui/playback/DrillControl.h"

#include "ui/playback/MusicTime.h"

#include <QStringList>

#include <cmath>

namespace karvel {

DrillControl::DrillControl(TransportEngine& transport, DrillTransport& drills, SongBpm songBpm, QObject* parent)
    : QObject(parent), m_transport(transport), m_drills(drills), m_songBpm(std::move(songBpm))
{
    m_drills.setDrillStoppedHandler([this] { drillStopped(); });
    m_drills.setDrillPassChangedHandler([this] { notePass(); });
    // Any change to the setup or the state may alter the status text, so both signals forward to
    // statusChanged.
    connect(this, &DrillControl::setupChanged, this, &DrillControl::statusChanged);
    connect(this, &DrillControl::stateChanged, this, &DrillControl::statusChanged);
}

void DrillControl::setSetup(const DrillSetup& setup)
{
    if (setup == m_setup)
        return;
    m_setup = setup;
    emit setupChanged();
    if (m_drilling)
        apply();
}

void DrillControl::setDrilling(bool drilling)
{
    // A repeated call still runs during a line-by-line drill. setDrilling(true) then turns it into
    // a plain drill of the current line's loop, and setDrilling(false) ends it.
    if (drilling == m_drilling && !isLineByLine())
        return;
    m_drilling = drilling;
    m_lineStarts.clear();
    apply();
    if (drilling)
        m_transport.play();
    emit stateChanged();
}

void DrillControl::apply()
{
    // A drill handed over starts its passes afresh: the one being heard is not counted.
    m_heardPass = 0;
    if (!m_drilling) {
        m_drills.setDrill(std::nullopt);
        return;
    }
    const DrillSetup setup = isLineByLine() ? m_setup.forLine() : m_setup;
    // An empty songBpm callback counts as no known tempo.
    m_drills.setDrill(setup.toDrill(m_songBpm ? m_songBpm() : std::nullopt));
}

QString DrillControl::status() const
{
    const int pass = m_drills.drillPass();
    if (!m_drilling || pass < 1)
        return {};
    QStringList parts;
    if (isLineByLine())
        parts.append(QStringLiteral("%1行目 / %2").arg(lineNumber()).arg(lineCount()));
    const int passes = isLineByLine() ? m_setup.forLine().passes : m_setup.passes;
    parts.append(passes == dsp::Drill::kEndless ? QStringLiteral("%1回目").arg(pass)
                                                : QStringLiteral("%1回目 / %2").arg(pass).arg(passes));
    if (m_setup.trainerOn)
        parts.append(QStringLiteral("速度 %1%").arg(std::lround(m_drills.drillSpeedPercent())));
    return parts.join(QStringLiteral("・"));
}

bool DrillControl::setLoopAtLine(const QList<double>& lineStarts, int index)
{
    const double duration = m_transport.duration();
    if (index < 0 || index >= lineStarts.size() || duration <= 0)
        return false;
    const double a = std::clamp(lineStarts[index], 0.0, duration);
    // For example, starts {5, 3} with index 0 give a = 5 and b clamped up to 5, so the line is
    // refused as empty. The last line runs to the song's end.
    const double b = index + 1 < lineStarts.size() ? std::clamp(lineStarts[index + 1], a, duration) : duration;
    if (!(b > a))
        return false;
    const bool reversed = m_transport.isReversed();
    // Line starts are music times. When reversed, the line's later end becomes the loop's start on
    // the playing scale, and playback seeks there.
    const double start = musicTime(reversed ? b : a, duration, reversed);
    const double end = musicTime(reversed ? a : b, duration, reversed);
    m_transport.setLoop(start, end);
    m_transport.seek(start);
    return true;
}

void DrillControl::loopLine(const QList<double>& lineStarts, int index)
{
    if (!setLoopAtLine(lineStarts, index))
        return;
    if (isLineByLine())
        setDrilling(false);
    else if (m_drilling)
        apply();
}

void DrillControl::drillLineByLine(const QList<double>& lineStarts, int index)
{
    if (!setLoopAtLine(lineStarts, index))
        return;
    m_lineStarts = lineStarts;
    m_line = index;
    // m_drilling is set directly because setDrilling would clear the line starts just stored.
    m_drilling = true;
    apply();
    m_transport.play();
    emit stateChanged();
}

void DrillControl::notePass()
{
    const int pass = m_drills.drillPass();
    // For example, with pass 2 heard at 70%, the engine moving to pass 3 gives passEnded(70). The
    // first report after apply starts from 0, so it emits nothing.
    if (m_drilling && m_heardPass >= 1 && pass > m_heardPass)
        emit passEnded(m_heardTrainerPercent);
    m_heardPass = pass;
    m_heardTrainerPercent = m_drills.drillSpeedPercent();
    emit statusChanged();
}

void DrillControl::drillStopped()
{
    if (m_drilling && m_heardPass >= 1)
        emit passEnded(m_heardTrainerPercent);
    m_heardPass = 0;
    if (!isLineByLine())
        return;
    // If setLoopAtLine refuses the next line, the whole drill ends; that line is not skipped.
    if (m_line + 1 < m_lineStarts.size() && setLoopAtLine(m_lineStarts, m_line + 1)) {
        ++m_line;
        apply();
        m_transport.play();
        emit stateChanged();
        return;
    }
    setDrilling(false);
}

void DrillControl::trackWillLoad()
{
    // A plain A–B drill is left running.
    if (isLineByLine())
        setDrilling(false);
}

} // namespace karvel
