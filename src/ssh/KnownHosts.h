#pragma once

#include <QByteArray>
#include <QString>

struct ssh_session_struct;

// Remembered device host keys in OpenSSH's known_hosts format, trusted on first use.
class KnownHosts {
public:
    enum class Result { Known, Learned, Changed, Failed };

    // $XDG_DATA_HOME/orvale-launcher/known_hosts (~/.local/share when XDG_DATA_HOME is unset).
    static QString defaultPath();

    // Checks the key of a connected session whose SSH_OPTIONS_KNOWNHOSTS is `path`: a host never seen
    // is remembered, a host that shows another key than the one remembered fails. `fingerprint`
    // receives the key's fingerprint whatever the result.
    static Result verify(ssh_session_struct *session, const QString &path, QString *error,
                         QString *fingerprint = nullptr);

    // "SHA256:" and the unpadded Base64 of the key blob's SHA-256, the form ssh-keygen -l prints.
    static QString fingerprint(const QByteArray &keyBlob);

    // Forgets every key remembered for host:port, so that the next connection learns the key anew.
    // False when the file could not be rewritten.
    static bool forget(const QString &path, const QString &host, quint16 port);

    // The host field known_hosts uses: "host" for port 22, "[host]:port" otherwise.
    static QString hostField(const QString &host, quint16 port);
};
