#pragma once

#include "shared/KeychainStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace karvel {

class DownloadThread;
class UserDefaults;

// One folder or audio file of a listing.
struct DropboxEntry {
    QString id;
    QString name;
    QString pathLower;
    bool isFolder = false;

    bool operator==(const DropboxEntry&) const = default;
};

// Where the client talks to and as which app. Settings, so that tests can point it at a
// loopback server; the defaults are Dropbox's.
struct DropboxEndpoints {
    QUrl authorizeBase{QStringLiteral("https://www.dropbox.com")};
    QUrl apiBase{QStringLiteral("https://api.dropboxapi.com")};
    QUrl contentBase{QStringLiteral("https://content.dropboxapi.com")};
    QString appKey = QStringLiteral("q4wz8mdkx02pvhe");

    // "dropbox.authorizeHost", "dropbox.apiHost", "dropbox.contentHost", "dropbox.appKey".
    static DropboxEndpoints fromSettings(const UserDefaults& defaults);
    // One of the three hosts, with its scheme and port: the only places the access token may go.
    bool isOwnHost(const QUrl& url) const;
    QString callbackScheme() const { return QStringLiteral("db-") + appKey; }
    QString redirectUri() const { return callbackScheme() + QStringLiteral("://oauth"); }
};

// Signs the user in to Dropbox (authorisation code with PKCE in the system browser, whose
// redirect comes back through deliverRedirect), keeps the refresh token in the keychain only,
// renews the access token when it expires, lists folders and downloads files. Every operation
// may throw karvel::Error with the text the user sees. Main thread only (a download's body comes
// in on a thread of its own); an operation still running when the client is destroyed ends
// without touching it.
class DropboxClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)

public:
    using BrowserOpener = std::function<bool(const QUrl&)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static inline const QString kKeychainAccount = QStringLiteral("dropbox_refresh_token");
    static inline const QString kVerifierAccount = QStringLiteral("dropbox_code_verifier");
    static inline const QStringList kAudioExtensions{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"),
                                                     QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("aiff"),
                                                     QStringLiteral("caf")};
    // Far beyond any real folder: a server that never says it is done must not list for ever.
    static constexpr int kMaxListingPages = 1000;

    DropboxClient(DropboxEndpoints endpoints, KeychainStore& keychain, QNetworkAccessManager& network,
                  BrowserOpener openBrowser, QObject* parent = nullptr);
    ~DropboxClient() override;

    // Loads the refresh token kept by an earlier sign-in; signed in when there is one.
    QCoro::Task<void> restore();
    QCoro::Task<void> signIn();
    // The browser's redirect ("db-<app key>://oauth?code=…") for the sign-in that waits for it.
    void deliverRedirect(const QUrl& url);
    // The user gave up waiting for the browser.
    void cancelSignIn();
    // A sign-in whose redirect is handed over in a later process: the verifier waits in the
    // keychain beside the refresh token, never in a file. Returns the authorisation URL.
    QCoro::Task<QUrl> startDetachedSignIn();
    QCoro::Task<void> finishDetachedSignIn(QUrl redirect);
    // Signed out at once; the task ends when the keychain has let the token go.
    QCoro::Task<void> signOut();
    // Every page of the folder; a listing that repeats a cursor or runs past kMaxListingPages
    // fails, and an entry that cannot be read is left out.
    QCoro::Task<QList<DropboxEntry>> listFolder(QString path);
    // Streams the file to a new file in the temporary folder and returns its path; progress is
    // told on the caller's thread. A failed, aborted or short download leaves no file behind.
    QCoro::Task<QString> download(QString path, Progress progress = {});
    // Stops every download in flight; each ends with an error.
    void abortDownloads();

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isSigningIn() const { return m_codeVerifier.has_value(); }
    std::optional<QDateTime> accessTokenExpiresAt() const { return m_accessTokenExpiresAt; }
    const DropboxEndpoints& endpoints() const { return m_endpoints; }

    static QString makeCodeVerifier();
    static QString codeChallenge(const QString& verifier);
    static QByteArray formEncode(const QList<std::pair<QString, QString>>& pairs);
    static QByteArray apiArgument(const QString& path);
    QUrl authorizationUrl(const QString& challenge) const;

signals:
    void isAuthenticatedChanged();
    void isSigningInChanged();
    // Internal: ends the wait of signIn; an empty URL means cancelled.
    void signInEnded(const QUrl& redirect);

private:
    QCoro::Task<void> exchangeRedirect(QUrl redirect);
    QCoro::Task<void> exchangeCode(QString code);
    QCoro::Task<void> ensureAccessToken();
    void takeTokens(const QByteArray& body, bool keepRefreshToken);
    void setAuthenticated(bool authenticated);

    DropboxEndpoints m_endpoints;
    KeychainStore& m_keychain;
    QNetworkAccessManager& m_network;
    BrowserOpener m_openBrowser;
    bool m_isAuthenticated = false;
    std::optional<QString> m_accessToken;
    std::optional<QDateTime> m_accessTokenExpiresAt;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_codeVerifier;
    std::unique_ptr<DownloadThread> m_downloads;
};

} // namespace karvel
