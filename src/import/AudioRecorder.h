#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QDateTime>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class QAudioSource;

namespace karvel {

class RecordingEncoder;

// "録音 " and the date and time, abbreviated, in the user's locale.
QString recordingTitle(const QDateTime& when);

// The bar's level for an average power in dB: 0 at -60 dB and below (and for a value that is
// not finite), rising in a straight line to 1 at 0 dB.
float meterLevelForPower(double decibels);

// How many quiet ticks of a tenth of a second tell that the input went away: a second, or for a
// source that delivers its sound seconds at a time (virtual and network sources do), half as
// long again as the most it delivered at once.
int quietTicksOfALostInput(double longestDeliverySeconds);

// Takes the capture device's bytes: hands them to the encoder as float and follows the power of
// channel 0 for the meter. Capture thread (the thread the audio source lives on).
class RecordingPipe : public QIODevice {
    Q_OBJECT

public:
    RecordingPipe(const QAudioFormat& format, RecordingEncoder& encoder, QObject* parent = nullptr);

    // Main thread: the power of channel 0 over about the last tenth of a second of sound received,
    // in dB; nullopt before any came. It is measured on the sound, not on when it arrives: a steady
    // tone reads steadily whether the device delivers it in small blocks or seconds at once.
    std::optional<double> currentPower() const;
    std::int64_t framesReceived() const { return m_framesReceived.load(std::memory_order_acquire); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    QAudioFormat m_format;
    RecordingEncoder& m_encoder;
    QByteArray m_partialFrame;
    double m_smoothing;
    double m_meanSquare = 0;
    std::atomic<double> m_publishedMeanSquare{0};
    std::atomic<std::int64_t> m_framesReceived{0};
};

// Records the default input into AAC in a new UUID-named .m4a in the temporary folder, stereo at
// 44.1 kHz, with the elapsed time and the level of the input ten times a second. A recording
// whose device goes away or delivers nothing for longer than quietTicksOfALostInput stops
// growing and is kept. Main thread.
class AudioRecorder : public QObject {
    Q_OBJECT

public:
    explicit AudioRecorder(QObject* parent = nullptr);
    ~AudioRecorder() override;

    bool isRecording() const { return m_isRecording; }
    double elapsed() const { return m_elapsed; }
    float meterLevel() const { return m_meterLevel; }
    std::optional<QString> outputURL() const { return m_outputURL; }

    // Granted when there is an input device to record from.
    bool requestPermission() const;
    // Throws karvel::Error when the file or the device cannot be opened; nothing records then.
    void start();
    // Ends the recording and returns its file. Throws karvel::Error when the encoder failed on
    // the way (a full disk), and then no file is left.
    std::optional<QString> stop();
    // Ends the recording and deletes its file.
    void discard();

signals:
    void isRecordingChanged();
    void elapsedChanged();
    void meterLevelChanged();
    // The input device stopped delivering: what was recorded is kept.
    void inputLost();

private:
    void tick();
    void stopCapture();
    void stopClock();
    void setRecording(bool recording);
    void setElapsed(double seconds);
    void setMeterLevel(float level);
    void sourceStateChanged();
    void loseInput();

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<RecordingEncoder> m_encoder;
    std::unique_ptr<RecordingPipe> m_pipe;
    std::unique_ptr<QAudioSource> m_recorder;
    QTimer m_timer;
    std::optional<QString> m_outputURL;
    std::int64_t m_framesAtLastTick = 0;
    std::int64_t m_longestDeliveryFrames = 0;
    int m_silentTicks = 0;
    bool m_isRecording = false;
    double m_elapsed = 0;
    float m_meterLevel = 0;
};

} // namespace karvel
