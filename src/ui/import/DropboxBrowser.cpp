/*
 * Gives the Dropbox sheet its state by driving a DropboxClient and turning each coroutine's
 * outcome into properties and signals. Construction ends in follow, which routes sign-in redirects
 * into the client, relays its sign-in and authentication changes, and starts restore, whose end
 * sets isReady. Listing, sign-in and import each run as a coroutine that holds a QPointer to this
 * object and checks it after the await, because the sheet can be destroyed while a request is in
 * flight. Failures of any of them land in errorMessage.
 */
#include "ui/import/DropboxBrowser.h"

#include "import/DropboxImport.h"
#include "import/SignInRedirects.h"
#include "library/Library.h"
#include "shared/Error.h"
#include "shared/UserDefaults.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QVariantMap>

namespace karvel {

namespace {

// One for the process, so that requests still in flight never outlive their manager.
QNetworkAccessManager& sharedNetwork()
{
    // Created on the first call and never deleted; every browser shares this one manager.
    static QNetworkAccessManager* network = new QNetworkAccessManager;
    return *network;
}

} // namespace

DropboxBrowser::DropboxBrowser(QObject* parent)
    : QObject(parent), m_keychain(std::make_unique<SecretServiceKeychain>())
{
    // The endpoints are read from the user defaults once, here. The lambda passes the client's URL
    // to the desktop opener and returns its result.
    m_client = std::make_unique<DropboxClient>(DropboxEndpoints::fromSettings(UserDefaults::standard()), *m_keychain,
                                               sharedNetwork(), [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    follow();
}

// Here m_keychain stays empty; whatever secret store the given client uses belongs to the caller.
DropboxBrowser::DropboxBrowser(std::unique_ptr<DropboxClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client))
{
    follow();
}

void DropboxBrowser::follow()
{
    // The client is the receiver, so redirects stop reaching it once it is destroyed.
    connect(&SignInRedirects::instance(), &SignInRedirects::delivered, m_client.get(), &DropboxClient::deliverRedirect);
    connect(m_client.get(), &DropboxClient::isSigningInChanged, this, &DropboxBrowser::isSigningInChanged);
    connect(m_client.get(), &DropboxClient::isAuthenticatedChanged, this, [this] {
        emit isAuthenticatedChanged();
        // Signed in, the root is listed; signed out, the prompt takes the list's place.
        if (m_client->isAuthenticated())
            openFolder(QString());
    });
    // Started only after the connections above, so an authentication that restore brings back
    // already lists the root.
    restore();
}

DropboxBrowser::~DropboxBrowser() = default;

void DropboxBrowser::setLibrary(Library* library)
{
    if (m_library == library)
        return;
    m_library = library;
    emit libraryChanged();
}

QVariantList DropboxBrowser::entries() const
{
    QVariantList rows;
    for (const DropboxEntry& entry : m_entries)
        rows.append(QVariantMap{{QStringLiteral("entryID"), entry.id},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("pathLower"), entry.pathLower},
                                {QStringLiteral("isFolder"), entry.isFolder}});
    return rows;
}

QString DropboxBrowser::parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : path.left(slash);
}

QCoro::Task<void> DropboxBrowser::restore()
{
    // Taken before the first suspension: this object may be gone when the await returns.
    const QPointer<DropboxBrowser> self(this);
    try {
        co_await m_client->restore();
    } catch (const Error&) {
        // A secret store that cannot be read leaves the sheet signed out.
    }
    if (!self)
        co_return;
    // Set after success and failure alike, so the sheet stops waiting either way.
    m_isReady = true;
    emit isReadyChanged();
}

void DropboxBrowser::signIn()
{
    // The task is not awaited; its failure reaches the user only through errorMessage.
    runSignIn();
}

QCoro::Task<void> DropboxBrowser::runSignIn()
{
    const QPointer<DropboxBrowser> self(this);
    QString failure;
    try {
        co_await m_client->signIn();
    } catch (const Error& error) {
        failure = error.description();
    }
    // Success sets no message here; the authentication change handled in follow lists the root.
    if (self && !failure.isEmpty())
        setErrorMessage(failure);
}

void DropboxBrowser::openFolder(const QString& path)
{
    listFolder(path);
}

// The path is taken by value so the coroutine keeps its own copy across the suspension.
QCoro::Task<void> DropboxBrowser::listFolder(QString path)
{
    const QPointer<DropboxBrowser> self(this);
    setLoading(true);
    QString failure;
    QList<DropboxEntry> entries;
    try {
        entries = co_await m_client->listFolder(path);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Entries and path change together and only on success: a failed open leaves the previous
        // folder and its path shown.
        m_entries = entries;
        m_path = path;
        emit listingChanged();
    } else {
        setErrorMessage(failure);
    }
    // Reached after success or failure, but not once this object is gone.
    setLoading(false);
}

void DropboxBrowser::activate(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // A copy, so the entry outlives any later listing that replaces m_entries.
    const DropboxEntry entry = m_entries[row];
    if (entry.isFolder) {
        // While a download runs, rows do nothing: no walking and no second import.
        if (!m_importing)
            openFolder(entry.pathLower);
        return;
    }
    if (!m_importing)
        importEntry(entry);
}

QCoro::Task<void> DropboxBrowser::importEntry(DropboxEntry entry)
{
    // Without a library nothing starts and no message is shown.
    if (!m_library)
        co_return;
    const QPointer<DropboxBrowser> self(this);
    // Set before the download so activate refuses other rows and importingEntryID marks this one.
    m_importing = entry;
    m_importProgress = 0;
    emit importingChanged();
    emit importProgressChanged();
    QString failure;
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    const DropboxClient::Progress progress = [this, self](qint64 received, qint64 total) {
        // An unknown or zero total skips the update and the division; 512 of 2048 bytes gives
        // 0.25.
        if (self && total > 0) {
            m_importProgress = double(received) / double(total);
            emit importProgressChanged();
        }
    };
    try {
        co_await importDropboxFile(*m_client, *m_library, entry.pathLower, entry.name, progress);
    } catch (const Error& error) {
        failure = error.description();
    }
    // A sheet closed while the file came in aborted the download: nothing was added.
    if (!self)
        co_return;
    // Cleared after success and failure alike.
    m_importing.reset();
    emit importingChanged();
    if (!failure.isEmpty())
        setErrorMessage(failure);
    else
        emit imported();
}

void DropboxBrowser::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void DropboxBrowser::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

} // namespace karvel
