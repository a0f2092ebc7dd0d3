#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// The configuration screen of one container: the documents and the update topic as the store held
// them when the screen opened, and the publication of the edited document.
class ConfigureBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QString containerName READ containerName NOTIFY opened)
    Q_PROPERTY(QString updateTopic READ updateTopic NOTIFY opened)
    // JSON texts, so that member order reaches the form unchanged.
    Q_PROPERTY(QString configText READ configText NOTIFY opened)
    Q_PROPERTY(QString schemaText READ schemaText NOTIFY opened)
    Q_PROPERTY(Mode mode READ mode NOTIFY opened)
    Q_PROPERTY(QString missingSchemaText READ missingSchemaText CONSTANT)
public:
    // MissingSchema: a configuration without a schema cannot be edited through the form.
    enum class Mode { Form, MissingSchema };
    Q_ENUM(Mode)

    explicit ConfigureBackend(QObject *parent = nullptr);

    // The application's state unless one was set.
    ContainerProvider *provider() const;
    void setProvider(ContainerProvider *provider);

    QString containerName() const { return m_name; }
    QString updateTopic() const { return m_updateTopic; }
    QString configText() const { return m_configText; }
    QString schemaText() const { return m_schemaText; }
    Mode mode() const { return m_mode; }

    // Takes the documents of `name` from the store; later changes of the store do not reach them.
    Q_INVOKABLE void open(const QString &name);
    // Publishes the written document (compact JSON) retained on the update topic. False, with an
    // error notice, when the link is down: nothing is kept to be sent later.
    Q_INVOKABLE bool save(const QString &document);

    static QString missingSchemaText()
    {
        return QStringLiteral("This container has not published a schema for its configuration.");
    }
    static QString notConnectedText()
    {
        return QStringLiteral("The device is not connected. The configuration was not saved.");
    }

signals:
    void providerChanged();
    void opened();

private:
    QPointer<ContainerProvider> m_provider;
    QString m_name;
    QString m_updateTopic;
    QString m_configText;
    QString m_schemaText;
    Mode m_mode = Mode::MissingSchema;
};
