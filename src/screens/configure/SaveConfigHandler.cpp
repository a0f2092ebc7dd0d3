#include "screens/configure/SaveConfigHandler.h"

#include "config/ConfigModel.h"
#include "device/DeviceLink.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/SshLog.h"
#include "ssh/SshSession.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QMetaMethod>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kRemoteFolder = QStringLiteral("/apps/_tmp");

} // namespace

SaveConfigHandler::SaveConfigHandler(QObject *parent)
    : QObject(parent)
{}

// A page closed during a save takes the save with it; the session ends without being waited for.
SaveConfigHandler::~SaveConfigHandler()
{
    if (m_saving)
        qCInfo(lcSsh).noquote() << "The save of" << m_name << "was cancelled: its page was closed";
}

ContainerProvider *SaveConfigHandler::provider() const
{
    return m_provider ? m_provider.data() : ContainerProvider::instance();
}

void SaveConfigHandler::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    emit providerChanged();
}

QColor SaveConfigHandler::buttonColor() const
{
    return m_saving ? appConfig.secondaryMedium : appConfig.primaryBlue;
}

void SaveConfigHandler::setSaving(bool value)
{
    if (value == m_saving)
        return;
    m_saving = value;
    emit savingChanged();
}

bool SaveConfigHandler::isFileName(const QString &name)
{
    // Slashes, dot names and NUL are refused because the name becomes part of a path both on the
    // device and in the chosen folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString SaveConfigHandler::startFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QDir(downloads).exists())
        return downloads;
    return QDir::homePath();
}

QString SaveConfigHandler::remoteZipPath(const QString &name)
{
    // The name app gives /apps/_tmp/app.zip; packing, reading and removing all use this path.
    return kRemoteFolder + QLatin1Char('/') + name + QStringLiteral(".zip");
}

QString SaveConfigHandler::packCommand(const QString &name)
{
    // The name and the path are quoted because the device's shell parses this line; a space in the
    // name would otherwise split it into two arguments.
    return QStringLiteral("mkdir -p ") + kRemoteFolder + QStringLiteral(" && orvale-saveconfig ") +
           SshSession::shellQuote(name) + QLatin1Char(' ') + SshSession::shellQuote(remoteZipPath(name));
}

QString SaveConfigHandler::removeCommand(const QString &name)
{
    return QStringLiteral("rm -f ") + SshSession::shellQuote(remoteZipPath(name));
}

void SaveConfigHandler::save(const QString &name)
{
    if (m_saving)
        return;
    setSaving(true);
    m_name = name;
    m_data.clear();
    // Checked before the device sees the name: it also makes the device's temporary path.
    if (!isFileName(name)) {
        fail(QStringLiteral("the name is not a single path component"));
        return;
    }
    DeviceLink *link = provider()->service();
    const QString host = link ? link->address() : QString();
    if (host.isEmpty()) {
        fail(QStringLiteral("no device address"));
        return;
    }
    SshSession::Options options = sessionOptions;
    options.host = host;
    options.port = SshSession::devicePort();
    options.knownHostsPath = knownHostsPath.isEmpty() ? KnownHosts::defaultPath() : knownHostsPath;
    m_session = new SshSession(this);
    connect(m_session, &SshSession::hostKeyChanged, this,
            [this, path = options.knownHostsPath](const QString &h, quint16 port, const QByteArray &key) {
                provider()->hostKeyPrompt()->raise(h, port, key, path);
            });
    m_session->open(options, [this](bool ok, const QString &error) {
        if (!ok) {
            fail(error);
            return;
        }
        // Before the device program runs: a device without SFTP is left with no file to clean up.
        m_session->openSftp([this](bool sftpOk, const QString &sftpError) {
            if (!sftpOk) {
                fail(sftpError);
                return;
            }
            pack();
        });
    });
}

void SaveConfigHandler::pack()
{
    m_session->runCommand(packCommand(m_name), [this](const SshSession::CommandResult &r) {
        if (!r.ok) {
            fail(r.error);
            return;
        }
        fetch();
    });
}

void SaveConfigHandler::fetch()
{
    m_session->readFile(remoteZipPath(m_name), [this](bool ok, const QByteArray &data, const QString &error) {
        if (!ok) {
            fail(error);
            return;
        }
        m_data = data;
        m_session->runCommand(removeCommand(m_name), [this](const SshSession::CommandResult &r) {
            if (!r.ok || r.exitStatus != 0)
                qCWarning(lcSsh).noquote() << "The device's copy of" << remoteZipPath(m_name)
                                           << "was not removed:" << (r.ok ? QString::fromUtf8(r.err) : r.error);
            // The device has nothing more to do; the connection does not wait for the user.
            closeSession();
            m_awaitingFolder = true;
            const QUrl start = QUrl::fromLocalFile(startFolder());
            if (chooseFolder)
                chooseFolder(start);
            else if (isSignalConnected(QMetaMethod::fromSignal(&SaveConfigHandler::folderRequested)))
                emit folderRequested(start);
            else
                fail(QStringLiteral("there is no folder chooser to ask"));
        });
    });
}

void SaveConfigHandler::folderChosen(const QUrl &folder)
{
    // Drops an answer that no save is waiting for, including a second one for the same request.
    if (!m_awaitingFolder)
        return;
    m_awaitingFolder = false;
    // An empty URL, as from a cancelled dialog, ends the save as a failure with its notice.
    if (folder.isEmpty() || !folder.isLocalFile()) {
        fail(QStringLiteral("no folder chosen"));
        return;
    }
    write(folder.toLocalFile());
}

// Written beside the target and renamed over it when complete, so that a failure leaves neither a
// truncated zip nor a lost earlier one.
void SaveConfigHandler::write(const QString &folder)
{
    const QString path = QDir(folder).filePath(m_name + QStringLiteral(".zip"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    // The target is replaced only by commit, so a short write or a failed flush leaves an existing
    // zip as it was.
    if (file.write(m_data) != m_data.size() || !file.flush() || !file.commit()) {
        // Read before cancelWriting, so that the message describes the write that failed.
        const QString error = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("cannot write %1: %2").arg(path, error));
        return;
    }
    succeed(path);
}

void SaveConfigHandler::closeSession()
{
    if (!m_session)
        return;
    m_session->close();
    // Deletion is deferred because this is reached from the session's own callbacks, and deleting
    // it there would destroy the object still running them.
    m_session->deleteLater();
    m_session = nullptr;
}

void SaveConfigHandler::fail(const QString &reason)
{
    qCWarning(lcSsh).noquote() << "Saving the configuration of" << m_name << "failed:" << reason;
    closeSession();
    m_data.clear();
    m_awaitingFolder = false;
    Notice notice = Notice::failure(Notice::Kind::SaveConfigFailed, failedText(), noticeMs);
    notice.centered = true;
    emit noticeRequested(notice);
    setSaving(false);
    emit finished(false, reason);
}

void SaveConfigHandler::succeed(const QString &path)
{
    qCInfo(lcSsh).noquote() << "Saved the configuration of" << m_name << "as" << path;
    m_data.clear();
    Notice notice = Notice::success(Notice::Kind::SaveConfig, savedText(m_name), noticeMs);
    notice.centered = true;
    emit noticeRequested(notice);
    setSaving(false);
    emit finished(true, QString());
}
