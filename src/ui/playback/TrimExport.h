#pragma once

#include "library/Track.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

class Library;
class PlayerQueue;
class SectionExporter;
class TransportEngine;

// The name a shared section goes by: the song's title and the section's times,
// "曲名 0:08–0:11.caf". Slashes in the title, which cannot stand in a file name, become "／".
QString sharedSectionFileName(const QString& title, double start, double end, const QString& extension);

// The two export buttons: the A-B section to the library as "<title> (トリム)", with a notice
// naming it once it is there, or to the share dialog under sharedSectionFileName. The file is
// written on a worker thread; the result arrives on the main thread.
class TrimExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY shareURLChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString addedNotice READ addedNotice NOTIFY addedNoticeChanged)

public:
    TrimExport(Library& library, PlayerQueue& queue, TransportEngine& engine, SectionExporter& exporter,
               QObject* parent = nullptr);

    bool isExporting() const { return m_isExporting; }
    QUrl shareURL() const { return m_shareURL; }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    QString addedNotice() const { return m_addedNotice; }

    Q_INVOKABLE void exportTrim(bool share);
    Q_INVOKABLE void clearShareURL();
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void clearAddedNotice();

signals:
    void isExportingChanged();
    void shareURLChanged();
    void errorChanged();
    void addedNoticeChanged();
    // The export has ended, whichever way.
    void finished();

private:
    struct Section {
        double start = 0;
        double end = 0;
    };

    void complete(bool share, const std::optional<Track>& source, Section section, const QString& path,
                  const std::optional<QString>& failure);
    void offerForSharing(const std::optional<Track>& source, Section section, const QString& path);
    void addToLibrary(const Track& source, const QString& path);
    void setError(std::optional<QString> error);
    void setExporting(bool exporting);

    Library& m_library;
    PlayerQueue& m_queue;
    TransportEngine& m_engine;
    SectionExporter& m_exporter;
    bool m_isExporting = false;
    QUrl m_shareURL;
    std::optional<QString> m_error;
    QString m_addedNotice;
};

} // namespace karvel
