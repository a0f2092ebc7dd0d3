/*
 * Copies a container's configuration and schema out of the store as text when the screen opens,
 * and publishes the edited text through the device link. save relies on the topic that open
 * stored, so it fails until open has run.
 */
#include "screens/configure/ConfigureBackend.h"

#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"
#include "state/ContainerProvider.h"
#include "utils/Logging.h"

ConfigureBackend::ConfigureBackend(QObject *parent)
    : QObject(parent)
{}

ContainerProvider *ConfigureBackend::provider() const
{
    return m_provider ? m_provider.data() : ContainerProvider::instance();
}

void ConfigureBackend::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    emit providerChanged();
}

void ConfigureBackend::open(const QString &name)
{
    DynamicConfiguration &store = provider()->dynamicConfiguration();
    const DynamicConfiguration::Document config = store.getConfig(name);
    const DynamicConfiguration::Document schema = store.getSchema(name);
    m_name = name;
    m_updateTopic = DynamicConfiguration::getUpdateTopic(name);
    m_schemaText = schema ? PayloadCodec::compactJsonText(*schema) : QString();
    // A schema that came before any configuration describes an empty document.
    m_configText = config ? PayloadCodec::compactJsonText(*config) : QStringLiteral("{}");
    m_mode = schema ? Mode::Form : Mode::MissingSchema;
    // Emitted after every field is set, because this one signal notifies all the document
    // properties.
    emit opened();
}

bool ConfigureBackend::save(const QString &document)
{
    ContainerProvider *cp = provider();
    DeviceLink *link = cp->service();
    // The checks run left to right, so publish is reached only with a topic and a live link; a
    // refused publish takes the same error path.
    if (m_updateTopic.isEmpty() || !link || !link->linkUp() || !link->publish(m_updateTopic, document, true)) {
        qCWarning(lcUi).noquote() << "The configuration of" << m_name << "was not published: no connection";
        cp->showErrorMsg(notConnectedText());
        return false;
    }
    return true;
}
