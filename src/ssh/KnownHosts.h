#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Remembered device host keys in OpenSSH's known_hosts format, trusted on first use. Host names
// match the way OpenSSH matches them: without regard to case, "[host]:port" for ports other than
// 22, comma-separated lists, hashed entries and wildcard patterns. The folder is kept at 0700 and
// the file at 0600 on every write.
class KnownHosts {
public:
    enum class Result { Known, Learned, Changed, Failed };

    // $XDG_DATA_HOME/orvale-launcher/known_hosts (~/.local/share when XDG_DATA_HOME is unset).
    static QString defaultPath();

    // Checks the key (its wire-format blob) a device showed at host:port: a host never seen is
    // remembered; a host remembered with other keys only is Changed.
    static Result verify(const QString &path, const QString &host, quint16 port, const QByteArray &key, QString *error);

    // The key types remembered for host:port, in the order of the file.
    static QStringList keyTypes(const QString &path, const QString &host, quint16 port);

    // Replaces every key remembered for host:port with `key`, so that exactly that key is trusted.
    static bool replace(const QString &path, const QString &host, quint16 port, const QByteArray &key);
    // Forgets every key remembered for host:port. False when the file could not be rewritten.
    static bool forget(const QString &path, const QString &host, quint16 port);

    // "SHA256:" and the unpadded Base64 of the key blob's SHA-256, the form ssh-keygen -l prints.
    static QString fingerprint(const QByteArray &keyBlob);
    // The key type a key blob names ("ssh-ed25519"), empty when the blob is malformed.
    static QString keyType(const QByteArray &keyBlob);

    // The host field written for host:port: "host" for port 22, "[host]:port" otherwise, in lower case.
    static QString hostField(const QString &host, quint16 port);
    // Whether a line's host field (a comma-separated list of names, patterns or one hashed name)
    // stands for host:port.
    static bool matches(const QByteArray &hosts, const QString &host, quint16 port);
};
