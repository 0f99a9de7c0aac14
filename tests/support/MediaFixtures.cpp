#include "MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace karvel::test {

void runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")} + arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
}

QString makeTone(const QString& folder, const QString& fileName, const ToneSpec& spec)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString source = QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t):s=%3:d=%4")
                               .arg(spec.amplitude).arg(spec.frequency).arg(spec.sampleRate).arg(spec.seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                     QStringLiteral("-ac"), QString::number(spec.channels)};
    if (fileName.endsWith(QLatin1String(".wav")))
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le");
    runFfmpeg(args << path);
    return path;
}

QString makeLeftOnlyTone(const QString& folder, const QString& fileName, double seconds, int sampleRate)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString source = QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0:s=%1:d=%2").arg(sampleRate).arg(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    if (fileName.endsWith(QLatin1String(".wav")))
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le");
    runFfmpeg(args << path);
    return path;
}

QString makeVideo(const QString& folder, const QString& fileName, double seconds)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=15:d=%1").arg(seconds),
               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:d=%1").arg(seconds),
               QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
    return path;
}

QString makeTaggedTone(const QString& path, const SongTags& tags, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:d=%1").arg(seconds)};
    const std::pair<const char*, QString> fields[] = {{"title", tags.title}, {"artist", tags.artist}, {"album", tags.album}};
    for (const auto& [key, value] : fields) {
        if (!value.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("%1=%2").arg(QLatin1String(key), value);
    }
    runFfmpeg(args << path);
    return path;
}

} // namespace karvel::test
