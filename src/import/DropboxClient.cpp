/*
 * A Dropbox client: OAuth sign-in with a code verifier and S256 challenge, either waiting in this
 * object for the browser's redirect or split into a detached start and finish whose verifier waits
 * in the keychain; refresh-token storage in the keychain; access-token renewal; paged folder
 * listings; and file downloads run on a DownloadThread. Each coroutine keeps a QPointer to itself
 * and checks it after every await, so a client destroyed while it waits ends the operation with an
 * error instead of touching freed state. Access and refresh tokens are shared by every request,
 * and a refused refresh signs the client out.
 */
#include "import/DropboxClient.h"

#include "import/DownloadThread.h"
#include "import/DropboxError.h"
#include "import/FileDownload.h"
#include "import/RedirectGuard.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace karvel {

namespace {

// Used as the transfer timeout of every request built by makeRequest.
constexpr int kTimeoutMs = 60000;
// Used as is, without the margin, when the token answer has no numeric expires_in.
constexpr qint64 kDefaultLifetimeSeconds = 14340;
// Subtracted from expires_in so a token is renewed before it runs out: 3600 gives 3540 s.
constexpr qint64 kExpiryMarginSeconds = 60;

struct HttpResult {
    // Filled with the refused redirect target by post's redirect guard; every requireSucceeded
    // checks it first.
    std::optional<int> status; // none: the request never got an HTTP answer
    QByteArray body;
    QString transportError;
    std::optional<QUrl> refusedRedirect;

    // Only 200 to 299 counts as success; no status at all is failure.
    bool succeeded() const { return status && *status >= 200 && *status <= 299; }
    void requireNotRedirectedAway() const
    {
        if (refusedRedirect)
            throw dropboxError::redirectRefused(*refusedRedirect);
    }
    // Throws the transport's error, or Dropbox's text for an answer that is not a success.
    void requireSucceeded() const
    {
        // Order of the checks: a refused redirect wins, then a missing HTTP answer with the
        // transport's text, then a non-2xx status with Dropbox's body.
        requireNotRedirectedAway();
        if (!status)
            throw Error(transportError);
        if (!succeeded())
            throw dropboxError::requestFailed(bodyText());
    }
    QString bodyText() const
    {
        const QString text = QString::fromUtf8(body);
        // An empty body or one that is not valid UTF-8 (a replacement character appears) is
        // reported as "unknown" rather than as garbled text.
        return body.isEmpty() || text.contains(QChar::ReplacementCharacter) ? QStringLiteral("unknown") : text;
    }
};

QString base64Url(const QByteArray& bytes)
{
    // URL-safe alphabet without padding: 64 bytes become 86 characters, a 32-byte SHA-256 digest
    // 43.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QNetworkRequest makeRequest(const QUrl& base, const QString& path)
{
    QUrl url = base;
    // The path is appended, so a base URL configured with a path prefix keeps it.
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    return request;
}

// The coroutine resumes inside the reply's own finished signal: deleting it there would pull it
// from under the code that emitted it.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Every request carries a token or a code: a redirect is followed only to Dropbox's own hosts.
QCoro::Task<HttpResult> post(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body, DropboxEndpoints endpoints)
{
    askBeforeRedirects(request);
    // The reply is deleted later, not at once, when the coroutine ends (see LaterDeleter).
    ReplyPointer reply(network.post(request, body));
    HttpResult result;
    guardRedirects(
        reply.get(), [endpoints](const QUrl& target) { return endpoints.isOwnHost(target); },
        [&result](const QUrl& target) { result.refusedRedirect = target; });
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status attribute exists only when an HTTP answer came; otherwise the reply's error text
    // is kept.
    if (status.isValid())
        result.status = status.toInt();
    else
        result.transportError = reply->errorString();
    // The body is read only from a reply still open.
    if (reply->isOpen())
        result.body = reply->readAll();
    co_return result;
}

// An operation whose client went away while it waited ends here.
void requireAlive(const QPointer<DropboxClient>& client)
{
    // Used after each await to end an operation whose client was destroyed while it waited.
    if (!client)
        throw Error(QStringLiteral("Dropboxの操作は中止されました。"));
}

QJsonObject decodeObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        throw Error(QStringLiteral("Dropboxの応答を読み取れませんでした。"));
    return document.object();
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw Error(QStringLiteral("Dropboxの応答を読み取れませんでした。"));
    return value.toString();
}

// A folder or an audio file of a listing; none for anything else, readable or not.
std::optional<DropboxEntry> listedEntry(const QJsonValue& value)
{
    const QJsonObject entry = value.toObject();
    const QStringList fields{QStringLiteral(".tag"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("path_lower")};
    // An entry missing any of these four fields as a string is skipped, not treated as a broken
    // listing.
    for (const QString& field : fields) {
        if (!entry.value(field).isString())
            return std::nullopt;
    }
    const QString tag = entry.value(QStringLiteral(".tag")).toString();
    DropboxEntry listed{entry.value(QStringLiteral("id")).toString(), entry.value(QStringLiteral("name")).toString(),
                        entry.value(QStringLiteral("path_lower")).toString(), tag == QStringLiteral("folder")};
    const QString extension = QFileInfo(listed.name).suffix().toLower();
    // Folders are always kept; files only when their lower-cased suffix (e.g. "Song.MP3" gives
    // "mp3") is in kAudioExtensions; other tags such as deleted entries are dropped.
    if (listed.isFolder || (tag == QStringLiteral("file") && DropboxClient::kAudioExtensions.contains(extension)))
        return listed;
    return std::nullopt;
}

// A listing page: its kept entries, and the cursor of the next page when there is one.
std::pair<QList<DropboxEntry>, std::optional<QString>> decodeListing(const QByteArray& body)
{
    const QJsonObject listing = decodeObject(body);
    if (!listing.value(QStringLiteral("entries")).isArray())
        throw Error(QStringLiteral("Dropboxの応答を読み取れませんでした。"));
    QList<DropboxEntry> entries;
    for (const QJsonValue& value : listing.value(QStringLiteral("entries")).toArray()) {
        if (const std::optional<DropboxEntry> listed = listedEntry(value))
            entries.append(*listed);
    }
    std::optional<QString> cursor;
    if (listing.value(QStringLiteral("has_more")).toBool())
        cursor = requiredString(listing, QStringLiteral("cursor"));
    return {entries, cursor};
}

// The sizes an answer gives its body: Content-Length, unless the body was encoded on the way,
// and the file's size in Dropbox's result.
QList<qint64> announcedSizes(const QList<QNetworkReply::RawHeaderPair>& headers)
{
    QList<qint64> sizes;
    std::optional<qint64> contentLength;
    bool encoded = false;
    for (const auto& [name, value] : headers) {
        // Header names are matched without regard to case.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool isNumber = false;
            const qint64 length = value.trimmed().toLongLong(&isNumber);
            // A Content-Length that is not a number is ignored.
            if (isNumber)
                contentLength = length;
        } else if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
            // Any encoding other than identity means Content-Length counted the encoded bytes, not
            // those written to the file, so it is then left out.
            encoded = value.trimmed().compare("identity", Qt::CaseInsensitive) != 0;
        } else if (name.compare("Dropbox-API-Result", Qt::CaseInsensitive) == 0) {
            const QJsonValue size = QJsonDocument::fromJson(value).object().value(QStringLiteral("size"));
            // Dropbox's own result header gives the file size as JSON; a missing or non-numeric
            // size adds nothing.
            if (size.isDouble())
                sizes.append(qint64(size.toDouble()));
        }
    }
    if (contentLength && !encoded)
        sizes.append(*contentLength);
    // Zero, one or two sizes, each of which download() compares with the bytes received.
    return sizes;
}

} // namespace

DropboxEndpoints DropboxEndpoints::fromSettings(const UserDefaults& defaults)
{
    DropboxEndpoints endpoints;
    // Each setting falls back to the built-in value when absent, so the endpoints can be pointed
    // elsewhere one by one.
    endpoints.authorizeBase = QUrl(defaults.stringValue(QStringLiteral("dropbox.authorizeHost"), endpoints.authorizeBase.toString()));
    endpoints.apiBase = QUrl(defaults.stringValue(QStringLiteral("dropbox.apiHost"), endpoints.apiBase.toString()));
    endpoints.contentBase = QUrl(defaults.stringValue(QStringLiteral("dropbox.contentHost"), endpoints.contentBase.toString()));
    endpoints.appKey = defaults.stringValue(QStringLiteral("dropbox.appKey"), endpoints.appKey);
    return endpoints;
}

bool DropboxEndpoints::isOwnHost(const QUrl& url) const
{
    const auto port = [](const QUrl& of) {
        return of.port(of.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    const auto sameOrigin = [&](const QUrl& base) {
        return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
               url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && port(url) == port(base);
    };
    // Scheme, host and port must all match one of the three bases; the path is not compared.
    return sameOrigin(authorizeBase) || sameOrigin(apiBase) || sameOrigin(contentBase);
}

DropboxClient::DropboxClient(DropboxEndpoints endpoints, KeychainStore& keychain, QNetworkAccessManager& network,
                             BrowserOpener openBrowser, QObject* parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_keychain(keychain), m_network(network),
      m_openBrowser(std::move(openBrowser))
{
}

// The download thread's end waits until every download has ended.
DropboxClient::~DropboxClient() = default;

QString DropboxClient::makeCodeVerifier()
{
    QByteArray bytes(64, Qt::Uninitialized);
    // 64 bytes from the system generator, giving an 86-character verifier.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return base64Url(bytes);
}

QString DropboxClient::codeChallenge(const QString& verifier)
{
    // The S256 challenge: SHA-256 of the verifier's UTF-8 text, base64url without padding.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QByteArray DropboxClient::formEncode(const QList<std::pair<QString, QString>>& pairs)
{
    // A query's allowed characters less "+", "&" and "=", which would change the form's meaning.
    static const QByteArray kept("!$'()*,/:;?@");
    QByteArrayList fields;
    for (const auto& [key, value] : pairs)
        fields.append(key.toUtf8() + '=' + value.toUtf8().toPercentEncoding(kept));
    return fields.join('&');
}

QByteArray DropboxClient::apiArgument(const QString& path)
{
    // Header values must be plain ASCII: everything past '~' becomes \uXXXX per UTF-16 unit.
    QByteArray escaped;
    for (const QChar c : path) {
        const char16_t unit = c.unicode();
        if (unit == u'"' || unit == u'\\')
            escaped += '\\' + QByteArray(1, char(unit));
        else if (unit == u'\n')
            escaped += "\\n";
        else if (unit == u'\r')
            escaped += "\\r";
        else if (unit == u'\t')
            escaped += "\\t";
        else if (unit == u'\b')
            escaped += "\\b";
        else if (unit == u'\f')
            escaped += "\\f";
        else if (unit < 0x20 || unit > 0x7E)
            escaped += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toLatin1();
        else
            escaped += char(unit);
    }
    // A one-member JSON object, e.g. {"path": "/music/a.mp3"}.
    return "{\"path\": \"" + escaped + "\"}";
}

QUrl DropboxClient::authorizationUrl(const QString& challenge) const
{
    QUrl url = m_endpoints.authorizeBase;
    url.setPath(url.path() + QStringLiteral("/oauth2/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_endpoints.appKey);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("redirect_uri"), m_endpoints.redirectUri());
    // Asks for offline access, the kind of grant that comes with a refresh token.
    query.addQueryItem(QStringLiteral("token_access_type"), QStringLiteral("offline"));
    url.setQuery(query);
    return url;
}

QCoro::Task<void> DropboxClient::restore()
{
    const QPointer<DropboxClient> self(this);
    const std::optional<QString> stored = co_await m_keychain.load(kKeychainAccount);
    requireAlive(self);
    // An empty stored token counts as none; restoring makes no network request and leaves the
    // access token to be fetched on first use.
    if (stored && !stored->isEmpty()) {
        m_refreshToken = stored;
        setAuthenticated(true);
    }
}

QCoro::Task<void> DropboxClient::signIn()
{
    const QPointer<DropboxClient> self(this);
    // The verifier is set before the browser opens, so a redirect arriving at once is already
    // accepted by deliverRedirect.
    m_codeVerifier = makeCodeVerifier();
    emit isSigningInChanged();
    // A browser that cannot be opened ends the sign-in at once as cancelled.
    if (!m_openBrowser(authorizationUrl(codeChallenge(*m_codeVerifier)))) {
        cancelSignIn();
        throw dropboxError::authCancelled();
    }
    // Woken by deliverRedirect with the redirect, or by cancelSignIn with an empty URL that
    // exchangeRedirect then turns into authCancelled.
    const QUrl redirect = co_await qCoro(this, &DropboxClient::signInEnded);
    requireAlive(self);
    co_await exchangeRedirect(redirect);
}

QCoro::Task<QUrl> DropboxClient::startDetachedSignIn()
{
    const QPointer<DropboxClient> self(this);
    const QString verifier = makeCodeVerifier();
    // The verifier is kept in the keychain so that finishDetachedSignIn can complete the exchange
    // later, even on another client object.
    const bool kept = co_await m_keychain.save(kVerifierAccount, verifier);
    requireAlive(self);
    // Without the verifier the redirect could never be exchanged: better to say so now.
    if (!kept)
        throw Error(QStringLiteral("サインインの情報をデスクトップのキーリングに保存できませんでした。キーリング（Secret Service）が動いているか確かめてください。"));
    co_return authorizationUrl(codeChallenge(verifier));
}

QCoro::Task<void> DropboxClient::finishDetachedSignIn(QUrl redirect)
{
    const QPointer<DropboxClient> self(this);
    const std::optional<QString> verifier = co_await m_keychain.load(kVerifierAccount);
    requireAlive(self);
    if (!verifier || verifier->isEmpty())
        throw Error(QStringLiteral("サインインが始まっていません。先にサインイン用のURLを開いてください。"));
    // A code is good for one exchange only, and a refused redirect ends the sign-in.
    co_await m_keychain.remove(kVerifierAccount);
    requireAlive(self);
    m_codeVerifier = *verifier;
    emit isSigningInChanged();
    co_await exchangeRedirect(redirect);
}

QCoro::Task<void> DropboxClient::exchangeRedirect(QUrl redirect)
{
    const QString code = QUrlQuery(redirect).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // An invalid URL or one without a code, including the empty URL from cancelSignIn, cancels the
    // sign-in.
    if (!redirect.isValid() || code.isEmpty()) {
        cancelSignIn();
        throw dropboxError::authCancelled();
    }
    co_await exchangeCode(code);
}

void DropboxClient::deliverRedirect(const QUrl& url)
{
    // Only the redirect this app registered, and only while a sign-in waits for one.
    if (!isSigningIn() || url.scheme().compare(m_endpoints.callbackScheme(), Qt::CaseInsensitive) != 0)
        return;
    // signIn awaits this signal.
    emit signInEnded(url);
}

void DropboxClient::cancelSignIn()
{
    if (!isSigningIn())
        return;
    m_codeVerifier.reset();
    emit isSigningInChanged();
    // The empty URL wakes a waiting signIn so that it fails as cancelled instead of waiting
    // forever.
    emit signInEnded(QUrl());
}

QCoro::Task<void> DropboxClient::exchangeCode(QString code)
{
    const QPointer<DropboxClient> self(this);
    // No verifier means no sign-in is under way, or it was cancelled meanwhile.
    if (!m_codeVerifier)
        throw dropboxError::authCancelled();
    QNetworkRequest request = makeRequest(m_endpoints.apiBase, QStringLiteral("/oauth2/token"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({{QStringLiteral("code"), code},
                                        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("client_id"), m_endpoints.appKey},
                                        {QStringLiteral("redirect_uri"), m_endpoints.redirectUri()},
                                        {QStringLiteral("code_verifier"), *m_codeVerifier}});
    // The verifier is used once: the sign-in ends here, before the answer, whether the exchange
    // works or not.
    m_codeVerifier.reset();
    emit isSigningInChanged();
    const HttpResult result = co_await post(m_network, request, body, m_endpoints);
    requireAlive(self);
    result.requireSucceeded();
    takeTokens(result.body, false);
    // The keychain mirrors the new grant: its refresh token is saved, or a stored one is removed
    // when the answer gave none.
    if (m_refreshToken)
        co_await m_keychain.save(kKeychainAccount, *m_refreshToken);
    else
        co_await m_keychain.remove(kKeychainAccount);
    requireAlive(self);
    setAuthenticated(true);
}

void DropboxClient::takeTokens(const QByteArray& body, bool keepRefreshToken)
{
    const QJsonObject tokens = decodeObject(body);
    const QString accessToken = requiredString(tokens, QStringLiteral("access_token"));
    const QJsonValue expiresIn = tokens.value(QStringLiteral("expires_in"));
    // An expires_in of 3600 gives 3540 s of use; without one the default is used unchanged.
    const qint64 lifetime = expiresIn.isDouble() ? qint64(expiresIn.toDouble()) - kExpiryMarginSeconds : kDefaultLifetimeSeconds;
    m_accessToken = accessToken;
    m_accessTokenExpiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    // A refresh keeps the refresh token already held; a code exchange replaces it with the
    // answer's, or with none.
    if (keepRefreshToken)
        return;
    const QJsonValue refresh = tokens.value(QStringLiteral("refresh_token"));
    m_refreshToken = refresh.isString() ? std::optional<QString>(refresh.toString()) : std::nullopt;
}

QCoro::Task<void> DropboxClient::ensureAccessToken()
{
    const QPointer<DropboxClient> self(this);
    // A token still before its reduced expiry is reused without any request.
    if (m_accessToken && m_accessTokenExpiresAt && *m_accessTokenExpiresAt > QDateTime::currentDateTimeUtc())
        co_return;
    if (!m_refreshToken)
        throw dropboxError::notAuthenticated();
    QNetworkRequest request = makeRequest(m_endpoints.apiBase, QStringLiteral("/oauth2/token"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                        {QStringLiteral("refresh_token"), *m_refreshToken},
                                        {QStringLiteral("client_id"), m_endpoints.appKey}});
    const HttpResult result = co_await post(m_network, request, body, m_endpoints);
    requireAlive(self);
    result.requireNotRedirectedAway();
    // No HTTP answer is a network failure, which keeps the refresh token for a later try.
    if (!result.status)
        throw dropboxError::requestFailed(result.transportError);
    if (result.succeeded()) {
        takeTokens(result.body, true);
        co_return;
    }
    // A 4xx answer means the refresh token is refused, so the client signs out and reports not
    // being signed in.
    if (*result.status >= 400 && *result.status <= 499) {
        co_await signOut();
        throw dropboxError::notAuthenticated();
    }
    throw dropboxError::requestFailed(result.bodyText());
}

QCoro::Task<void> DropboxClient::signOut()
{
    m_accessToken.reset();
    m_accessTokenExpiresAt.reset();
    m_refreshToken.reset();
    // Started before anyone hears of the sign-out, who might let this client go.
    QCoro::Task<bool> forgetting = m_keychain.remove(kKeychainAccount);
    setAuthenticated(false);
    co_await std::move(forgetting);
}

QCoro::Task<QList<DropboxEntry>> DropboxClient::listFolder(QString path)
{
    const QPointer<DropboxClient> self(this);
    co_await ensureAccessToken();
    requireAlive(self);
    QList<DropboxEntry> entries;
    QString endpoint = QStringLiteral("/2/files/list_folder");
    QJsonObject argument;
    argument.insert(QStringLiteral("path"), path);
    QSet<QString> cursors;
    // A listing comes in pages: stopping at the first would lose the files of a large folder.
    for (int pages = 1;; ++pages) {
        // Checked on every page because signOut may have cleared the token during the previous
        // await.
        if (!m_accessToken)
            throw dropboxError::notAuthenticated();
        QNetworkRequest request = makeRequest(m_endpoints.apiBase, endpoint);
        request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray body = QJsonDocument(argument).toJson(QJsonDocument::Compact);
        const HttpResult result = co_await post(m_network, request, body, m_endpoints);
        requireAlive(self);
        result.requireSucceeded();
        auto [page, cursor] = decodeListing(result.body);
        entries += page;
        if (!cursor)
            co_return entries;
        if (cursors.contains(*cursor))
            throw dropboxError::listingRepeatsItself();
        if (pages == kMaxListingPages)
            throw dropboxError::listingTooLong(kMaxListingPages);
        cursors.insert(*cursor);
        endpoint = QStringLiteral("/2/files/list_folder/continue");
        // Later pages send only the cursor, to the continue endpoint.
        argument = QJsonObject();
        argument.insert(QStringLiteral("cursor"), *cursor);
    }
}

QCoro::Task<QString> DropboxClient::download(QString path, Progress progress)
{
    const QPointer<DropboxClient> self(this);
    co_await ensureAccessToken();
    requireAlive(self);
    if (!m_accessToken)
        throw dropboxError::notAuthenticated();
    QNetworkRequest request = makeRequest(m_endpoints.contentBase, QStringLiteral("/2/files/download"));
    request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    request.setRawHeader("Dropbox-API-Arg", apiArgument(path));

    QString extension = QFileInfo(path).suffix();
    // The temporary file keeps the Dropbox file's suffix, "m4a" when it has none, under a fresh
    // UUID name.
    if (extension.isEmpty())
        extension = QStringLiteral("m4a");
    const QString destination = QDir::temp().filePath(uuidText(makeUuid()) + QLatin1Char('.') + extension);
    const auto isOwnHost = [endpoints = m_endpoints](const QUrl& target) { return endpoints.isOwnHost(target); };
    auto download = std::make_unique<FileDownload>(request, destination, isOwnHost);
    // The destination is opened here, before the thread takes the download over, so a file that
    // cannot be created fails at once.
    if (!download->openDestination())
        throw Error(QStringLiteral("一時ファイルを作成できませんでした: ") + destination);

    // Progress crosses to this thread; what is still on its way when the wait ends is dropped with it.
    QObject progressReceiver;
    if (progress)
        QObject::connect(download.get(), &FileDownload::progressed, &progressReceiver, progress, Qt::QueuedConnection);
    // The outcome future is taken before start(), since the download may be deleted once the
    // thread has it.
    QFuture<FileDownload::Outcome> ending = download->outcome();
    if (!m_downloads)
        m_downloads = std::make_unique<DownloadThread>();
    // Ownership passes to the download thread; the pointer must not be used after this call.
    m_downloads->start(download.release());
    // The future's watcher lives on this thread, so the wait ends here and not on the download's thread.
    const FileDownload::Outcome outcome = co_await ending;

    if (outcome.refusedRedirect)
        throw dropboxError::redirectRefused(*outcome.refusedRedirect);
    // A connection closed early can pass for the end of a body: what came is measured against
    // every size the answer gave, Dropbox's own among them.
    const bool bodyCame = outcome.status && *outcome.status >= 200 && *outcome.status <= 299 && !outcome.writeFailed &&
                          outcome.error != QNetworkReply::OperationCanceledError;
    for (const qint64 announced : bodyCame ? announcedSizes(outcome.headers) : QList<qint64>()) {
        // For example 3,000,000 bytes received against a size of 5,000,000 removes the file and
        // reports downloadIncomplete(3000000, 5000000).
        if (announced != outcome.received) {
            QFile::remove(destination);
            throw dropboxError::downloadIncomplete(outcome.received, announced);
        }
    }
    if (!outcome.succeeded || outcome.writeFailed) {
        // Failures are named in order: no HTTP answer, then a failed write, then any other status
        // as "unknown".
        if (!outcome.status)
            throw Error(outcome.transportError);
        if (outcome.writeFailed)
            throw Error(QStringLiteral("ダウンロードしたファイルを書き込めませんでした: ") + destination);
        throw dropboxError::requestFailed(QStringLiteral("unknown"));
    }
    co_return destination;
}

void DropboxClient::abortDownloads()
{
    // Without any download started there is no thread and nothing to abort.
    if (m_downloads)
        m_downloads->abortAll();
}

void DropboxClient::setAuthenticated(bool authenticated)
{
    // isAuthenticatedChanged is emitted only on an actual change.
    if (authenticated == m_isAuthenticated)
        return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged();
}

} // namespace karvel
