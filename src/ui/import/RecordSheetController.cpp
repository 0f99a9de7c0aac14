/*
 * Relays its own AudioRecorder's state to the record sheet and turns the one button into start or
 * stop-and-save. Each step that can fail goes through SavingController::saveChange, whose result
 * is taken as success; the sheet is asked to close only when the recording reached the library.
 * cancel discards the recording and closes whatever its state.
 */
#include "ui/import/RecordSheetController.h"

#include "shared/Error.h"
#include "shared/FormatTime.h"

#include <QDateTime>

namespace karvel {

RecordSheetController::RecordSheetController(QObject* parent) : SavingController(parent)
{
    connect(&m_recorder, &AudioRecorder::isRecordingChanged, this, &RecordSheetController::isRecordingChanged);
    connect(&m_recorder, &AudioRecorder::elapsedChanged, this, &RecordSheetController::elapsedChanged);
    connect(&m_recorder, &AudioRecorder::meterLevelChanged, this, &RecordSheetController::meterLevelChanged);
}

void RecordSheetController::setLibrary(Library* library)
{
    if (library == m_library)
        return;
    m_library = library;
    emit libraryChanged();
}

QString RecordSheetController::clockText() const
{
    return formatTime(m_recorder.elapsed());
}

void RecordSheetController::pressRecordButton()
{
    if (m_recorder.isRecording()) {
        saveRecording();
        return;
    }
    // A refusal shows the hint and nothing starts; a grant clears the hint first.
    if (!m_recorder.requestPermission()) {
        setPermissionDenied(true);
        return;
    }
    setPermissionDenied(false);
    saveChange([&] { m_recorder.start(); });
}

void RecordSheetController::saveRecording()
{
    std::optional<QString> url;
    // A failed stop or one without a file ends here: nothing is added and the sheet stays open.
    if (!saveChange([&] { url = m_recorder.stop(); }) || !url)
        return;
    const bool saved = saveChange([&] {
        // Thrown inside saveChange so a missing library takes the failure path.
        if (!m_library)
            throw Error(QStringLiteral("ライブラリがないため録音を保存できません。"));
        // The title takes the time of saving, not of starting.
        m_library->addAudio(*url, recordingTitle(QDateTime::currentDateTime()), std::nullopt);
    });
    if (saved)
        emit dismissRequested();
}

void RecordSheetController::cancel()
{
    m_recorder.discard();
    emit dismissRequested();
}

void RecordSheetController::setPermissionDenied(bool denied)
{
    if (denied == m_permissionDenied)
        return;
    m_permissionDenied = denied;
    emit permissionDeniedChanged();
}

} // namespace karvel
