#pragma once

#include "ui/kit/SavingController.h"
#include "import/AudioRecorder.h"
#include "library/Library.h"

#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the record sheet: its own recorder, the permission hint and the save alert;
// the one button starts, or stops and saves into the library. Main thread.
class RecordSheetController : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY elapsedChanged)
    Q_PROPERTY(float meterLevel READ meterLevel NOTIFY meterLevelChanged)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY permissionDeniedChanged)

public:
    explicit RecordSheetController(QObject* parent = nullptr);

    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    bool isRecording() const { return m_recorder.isRecording(); }
    double elapsed() const { return m_recorder.elapsed(); }
    QString clockText() const;
    float meterLevel() const { return m_recorder.meterLevel(); }
    bool permissionDenied() const { return m_permissionDenied; }

    // While recording: stop, and add the file as "録音 <date and time>"; dismissRequested on success.
    // Otherwise: ask for the microphone and start.
    Q_INVOKABLE void pressRecordButton();
    // Discards the recording; dismissRequested.
    Q_INVOKABLE void cancel();

signals:
    void libraryChanged();
    void isRecordingChanged();
    void elapsedChanged();
    void meterLevelChanged();
    void permissionDeniedChanged();
    void dismissRequested();

private:
    void saveRecording();
    void setPermissionDenied(bool denied);

    AudioRecorder m_recorder;
    QPointer<Library> m_library;
    bool m_permissionDenied = false;
};

} // namespace karvel
