#pragma once

#include "ssh/SshSession.h"
#include "state/Notice.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// Saves a container's configuration to a zip file: the device packs it, the file is fetched over
// SSH and written into a folder the user picks. One save at a time; the device's temporary path
// is shared by all saves of a container.
class SaveConfigHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QColor buttonColor READ buttonColor NOTIFY savingChanged)
    Q_PROPERTY(QString folderTitle READ folderTitle CONSTANT)
    Q_PROPERTY(QString folderAcceptText READ folderAcceptText CONSTANT)
public:
    explicit SaveConfigHandler(QObject *parent = nullptr);
    ~SaveConfigHandler() override;

    ContainerProvider *provider() const;
    void setProvider(ContainerProvider *provider);
    bool saving() const { return m_saving; }
    QColor buttonColor() const;

    // Ignored while a save runs.
    Q_INVOKABLE void save(const QString &name);
    // The folder chooser's answer to folderRequested; an empty URL is a cancel.
    Q_INVOKABLE void folderChosen(const QUrl &folder);
    Q_INVOKABLE void folderCancelled() { folderChosen(QUrl()); }

    // A single path component: no separator, not "." or "..".
    static bool isFileName(const QString &name);
    // The downloads folder, or the home folder when there is none.
    static QString startFolder();
    static QString remoteZipPath(const QString &name);
    static QString packCommand(const QString &name);
    static QString removeCommand(const QString &name);
    static QString folderTitle() { return QStringLiteral("Select folder for saved configuration"); }
    static QString folderAcceptText() { return QStringLiteral("Save file to this folder"); }
    static QString failedText() { return QStringLiteral("Saving configuration failed"); }
    static QString savedText(const QString &name)
    {
        return QStringLiteral("File saved as ") + name + QStringLiteral(".zip");
    }
    static constexpr int noticeMs = 10000;

    // Where device host keys are remembered; KnownHosts::defaultPath() when empty.
    QString knownHostsPath;
    // Limits and keep-alive of each save's SSH session (address, port and known hosts are the save's).
    SshSession::Options sessionOptions;
    // Asks for the folder instead of folderRequested when set (tests answer the chooser here).
    std::function<void(const QUrl &start)> chooseFolder;

signals:
    void providerChanged();
    void savingChanged();
    // Ask the user for a folder, starting at `start`; answered by folderChosen or folderCancelled.
    void folderRequested(const QUrl &start);
    // A transient notice for the window.
    void noticeRequested(const Notice &notice);
    // The save ended; `reason` is empty on success.
    void finished(bool ok, const QString &reason);

private:
    void setSaving(bool value);
    void pack();
    void fetch();
    void write(const QString &folder);
    void closeSession();
    void fail(const QString &reason);
    void succeed(const QString &path);

    QPointer<ContainerProvider> m_provider;
    SshSession *m_session = nullptr;
    bool m_saving = false;
    bool m_awaitingFolder = false;
    QString m_name;
    QByteArray m_data;
};
