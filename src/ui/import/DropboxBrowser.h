#pragma once

#include "import/DropboxClient.h"
#include "library/Library.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

namespace karvel {


// The Dropbox sheet's state and actions: sign-in prompt or one folder at a time, walking down and
// up, and one tapped audio file downloaded and added to the library. Main thread only.
class DropboxBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(QString path READ path NOTIFY listingChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY listingChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY listingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString importingEntryID READ importingEntryID NOTIFY importingChanged)
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // The real client: hosts and app key from the settings, the token in the Secret Service,
    // sign-in in the system browser.
    explicit DropboxBrowser(QObject* parent = nullptr);
    DropboxBrowser(std::unique_ptr<DropboxClient> client, QObject* parent = nullptr);
    ~DropboxBrowser() override;

    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    bool isReady() const { return m_isReady; }
    bool isAuthenticated() const { return m_client->isAuthenticated(); }
    bool isSigningIn() const { return m_client->isSigningIn(); }
    QString path() const { return m_path; }
    bool canGoUp() const { return !m_path.isEmpty(); }
    QVariantList entries() const;
    bool isLoading() const { return m_isLoading; }
    QString importingEntryID() const { return m_importing ? m_importing->id : QString(); }
    double importProgress() const { return m_importProgress; }
    QString errorMessage() const { return m_errorMessage; }

    // "/a/b" gives "/a"; "/a" gives the root ("").
    static QString parentPath(const QString& path);

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void cancelSignIn() { m_client->cancelSignIn(); }
    Q_INVOKABLE void signOut() { m_client->signOut(); }
    Q_INVOKABLE void openFolder(const QString& path);
    Q_INVOKABLE void goUp() { openFolder(parentPath(m_path)); }
    // A folder row opens it; a file row imports it.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void clearError() { setErrorMessage({}); }

signals:
    void libraryChanged();
    void isReadyChanged();
    void isAuthenticatedChanged();
    void isSigningInChanged();
    void listingChanged();
    void isLoadingChanged();
    void importingChanged();
    void importProgressChanged();
    void errorMessageChanged();
    // A file is in the library: the sheet closes.
    void imported();

private:
    void follow();
    QCoro::Task<void> restore();
    QCoro::Task<void> runSignIn();
    QCoro::Task<void> listFolder(QString path);
    QCoro::Task<void> importEntry(DropboxEntry entry);
    void setErrorMessage(const QString& message);
    void setLoading(bool loading);

    std::unique_ptr<KeychainStore> m_keychain; // the real client's; tests bring their own
    std::unique_ptr<DropboxClient> m_client;
    QPointer<Library> m_library;
    bool m_isReady = false;
    QString m_path;
    QList<DropboxEntry> m_entries;
    bool m_isLoading = false;
    std::optional<DropboxEntry> m_importing;
    double m_importProgress = 0;
    QString m_errorMessage;
};

} // namespace karvel
