/*
 * Declares the inputs QML writes and the texts and colour it reads back, in two groups that each
 * share one notify signal. Writing an input emits its group's signal, and QML then calls the
 * group's computed getters again.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the home screen's link strip and install bar say, from the device values bound to it.
class HomeHeaderBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY linkChanged)
    Q_PROPERTY(bool authenticated READ authenticated WRITE setAuthenticated NOTIFY linkChanged)
    Q_PROPERTY(QString architecture READ architecture WRITE setArchitecture NOTIFY linkChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY linkChanged)
    Q_PROPERTY(bool replicationRunning READ replicationRunning WRITE setReplicationRunning NOTIFY installChanged)
    Q_PROPERTY(QStringList processing READ processing WRITE setProcessing NOTIFY installChanged)

    Q_PROPERTY(QString linkStripText READ linkStripText NOTIFY linkChanged)
    // Follows the login alone.
    Q_PROPERTY(QColor linkStripColor READ linkStripColor NOTIFY linkChanged)
    // Empty while the device is idle.
    Q_PROPERTY(QString installBarText READ installBarText NOTIFY installChanged)
public:
    using QObject::QObject;

    bool connected() const { return m_connected; }
    void setConnected(bool value);
    bool authenticated() const { return m_authenticated; }
    void setAuthenticated(bool value);
    QString architecture() const { return m_architecture; }
    void setArchitecture(const QString &value);
    QString version() const { return m_version; }
    void setVersion(const QString &value);
    bool replicationRunning() const { return m_replicationRunning; }
    void setReplicationRunning(bool value);
    QStringList processing() const { return m_processing; }
    void setProcessing(const QStringList &value);

    QString linkStripText() const;
    QColor linkStripColor() const;
    QString installBarText() const;

    // Static, so the colour can be had without an instance.
    static QColor linkGreen() { return QColor(0x4C, 0xAF, 0x50); }

signals:
    // Covers the strip's text and colour; an input added to either must emit it, or the strip
    // keeps its old look.
    void linkChanged();
    // Covers the install bar's text alone.
    void installChanged();

private:
    // Until the first binding arrives, the strip therefore reads "Disconnected".
    bool m_connected = false;
    bool m_authenticated = false;
    // Architecture and version appear in the strip only while connected.
    QString m_architecture;
    QString m_version;
    bool m_replicationRunning = false;
    // Order matters: the first name is shown, the rest are just counted.
    QStringList m_processing;
};
