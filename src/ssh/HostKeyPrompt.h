#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The question put to the user when a device shows another SSH host key than the one remembered.
// Any SSH operation that meets a changed key raises it; the key is never accepted without an answer.
class HostKeyPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(int port READ port NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
public:
    explicit HostKeyPrompt(QObject *parent = nullptr);

    bool pending() const { return m_pending; }
    QString address() const { return m_address; }
    int port() const { return m_port; }
    QString fingerprint() const { return m_fingerprint; }

    // A newer question replaces one still open. `key` is the key blob the device showed.
    void raise(const QString &address, quint16 port, const QByteArray &key, const QString &knownHostsPath);

    // "Forget the old key": the address's remembered keys are replaced by exactly the key whose
    // fingerprint the question showed, so a device showing yet another key is asked about again.
    // False when nothing is pending or the file could not be rewritten; the question is closed
    // either way.
    Q_INVOKABLE bool forgetHostKey();
    // "Cancel": closes the question; the known-hosts file stays as it is.
    Q_INVOKABLE void dismissHostKey();

signals:
    void changed();
    void forgotten(const QString &address, quint16 port);

private:
    void clear();

    bool m_pending = false;
    QString m_address;
    quint16 m_port = 22;
    QString m_fingerprint;
    QByteArray m_key;
    QString m_knownHostsPath;
};
