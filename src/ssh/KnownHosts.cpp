/*
 * Checks a device's host key against a known_hosts file, adds the key of a new host and removes
 * the entries of one to be forgotten. verify() leaves the comparing and appending to libssh, which
 * works on the file set in the session's options, while `path` serves to prepare the file and to
 * word the messages, so both must name the same file. forget() edits the text itself and finds the
 * lines by the field hostField() builds.
 */
#include "ssh/KnownHosts.h"

#include "ssh/SshLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <libssh/libssh.h>

QString KnownHosts::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules demand an absolute path, so a relative value is treated like an unset one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/orvale-launcher/known_hosts");
}

QString KnownHosts::hostField(const QString &host, quint16 port)
{
    // For example, host "device" with port 2222 gives "[device]:2222".
    if (port == 22)
        return host;
    return QStringLiteral("[%1]:%2").arg(host).arg(port);
}

QString KnownHosts::fingerprint(const QByteArray &keyBlob)
{
    // The digest is 32 raw bytes, which make 43 Base64 characters once the padding is left off.
    const QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The folder (0700) and the file (0600) exist before libssh appends to it, so other users never
// get to read or plant keys.
bool prepareFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Only a folder created here gets its permissions set; one that exists keeps its own.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
            return false;
    }
    if (QFileInfo::exists(path))
        return true;
    // NewOnly makes the open fail if the file has appeared since the check. The file is left
    // empty.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile);
}

QString serverKeyFingerprint(ssh_session session)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK)
        return {};
    char *base64 = nullptr;
    QString result;
    if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) {
        // libssh exports the blob as Base64, but the fingerprint is taken over the raw bytes,
        // hence the decoding. An empty result means that the key could not be had.
        result = KnownHosts::fingerprint(QByteArray::fromBase64(base64));
        ssh_string_free_char(base64);
    }
    ssh_key_free(key);
    return result;
}

} // namespace

KnownHosts::Result KnownHosts::verify(ssh_session_struct *session, const QString &path, QString *error,
                                      QString *fingerprint)
{
    if (fingerprint)
        *fingerprint = serverKeyFingerprint(session);

    auto fail = [error](Result r, const QString &text) {
        if (error)
            *error = text;
        return r;
    };
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return Result::Known;
    case SSH_KNOWN_HOSTS_CHANGED:
    // OTHER means that the host is remembered with a key of another type. Learning the new one as
    // well would let a different key in unnoticed, so it counts as changed.
    case SSH_KNOWN_HOSTS_OTHER:
        return fail(Result::Changed,
                    QStringLiteral("the device's host key differs from the one remembered in ") + path);
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    // Either the file is missing or it has no entry for this host; both are a first contact.
    case SSH_KNOWN_HOSTS_UNKNOWN:
        if (!prepareFile(path))
            return fail(Result::Failed, QStringLiteral("cannot create ") + path);
        if (ssh_session_update_known_hosts(session) != SSH_OK)
            return fail(Result::Failed, QStringLiteral("cannot remember the host key in %1: %2")
                                            .arg(path, QString::fromUtf8(ssh_get_error(session))));
        qCInfo(lcSsh).noquote() << "Remembered the host key of the device in" << path;
        return Result::Learned;
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    return fail(Result::Failed, QStringLiteral("host key check failed: ") + QString::fromUtf8(ssh_get_error(session)));
}

bool KnownHosts::forget(const QString &path, const QString &host, quint16 port)
{
    QFile in(path);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray field = hostField(host, port).toUtf8();
    QByteArray kept;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        // The first field may list several names: "device,[device]:2222" matches either of them,
        // and the whole line is then dropped. Other lines are kept byte for byte, line end
        // included.
        const QByteArray hosts = line.trimmed().split(' ').value(0);
        if (hosts.split(',').contains(field))
            continue;
        kept += line;
    }
    in.close();
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failure
    // leaves the old entries in place. commit() also reports an earlier failed write.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(kept);
    return out.commit() && QFile::setPermissions(path, kOwnerOnlyFile);
}
