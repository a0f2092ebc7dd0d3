// Device messages and connection events.
#include "state/ContainerProvider.h"
#include "utils/Logging.h"

#include "config/ConfigModel.h"
#include "utils/JsonVariant.h"

#include <QDebug>
#include <QSet>

namespace {

const QString kPrefix = QStringLiteral("/orvale/");

// Payloads arrive as one character per byte; JSON is read from that text.
std::optional<ordered_json> parseJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    ordered_json value = ordered_json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<QStringList> textArray(const QString &payload)
{
    const auto value = parseJson(payload);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(value->size()));
    for (const auto &item : *value) {
        if (!item.is_string())
            return std::nullopt;
        out.append(jsonString(item));
    }
    return out;
}

std::optional<ordered_json> jsonObject(const QString &payload)
{
    auto value = parseJson(payload);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// Empty payloads stand for an empty object on the per-container topics.
std::optional<ordered_json> documentPayload(const QString &payload)
{
    if (payload.isEmpty())
        return ordered_json::object();
    return parseJson(payload);
}

QStringList uniqueInOrder(const QStringList &list)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &s : list) {
        if (!seen.contains(s)) {
            seen.insert(s);
            out.append(s);
        }
    }
    return out;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void ContainerProvider::onMessage(const QString &topic, const QString &message)
{
    // Branches 1 to 16 return without a trace on a payload of the wrong form.
    auto assignList = [&](QStringList &field) {
        auto list = textArray(message);
        if (!list)
            return false;
        field = std::move(*list);
        return true;
    };

    if (topic.startsWith(QLatin1String("/orvale/_installed"))) {
        if (!assignList(m_installed))
            return;
    } else if (topic.startsWith(QLatin1String("/orvale/_running"))) {
        if (!assignList(m_running))
            return;
    } else if (topic.startsWith(QLatin1String("/orvale/_capabilities"))) {
        if (!assignList(m_capabilities))
            return;
    } else if (topic.startsWith(QLatin1String("/orvale/_ip"))) {
        auto object = jsonObject(message);
        if (!object)
            return;
        m_ipAddresses = std::move(*object);
    } else if (topic.startsWith(QLatin1String("/orvale/_online"))) {
        const auto object = jsonObject(message);
        if (!object)
            return;
        const auto it = object->find("online");
        bool online = false;
        if (it != object->end() && !it->is_null()) {
            if (!it->is_boolean())
                return;
            online = it->get<bool>();
        }
        m_online = online;
        qDebug().noquote() << QStringLiteral("Online : ") + boolText(m_online);
    } else if (topic.startsWith(QLatin1String("/orvale/_authenticate"))) {
        const auto object = jsonObject(message);
        if (!object)
            return;
        const auto it = object->find("authenticated");
        if (it == object->end() || !it->is_boolean())
            return;
        m_authenticated = it->get<bool>();
    } else if (topic.startsWith(QLatin1String("/orvale/_arch"))) {
        m_architecture = message;
        m_architectureFilter = QStringList{message};
        computeShownContainers();
    } else if (topic.startsWith(QLatin1String("/orvale/_version"))) {
        m_version = message;
    } else if (topic.startsWith(QLatin1String("/orvale/_errors"))) {
        const auto errors = textArray(message);
        if (!errors)
            return;
        displayErrors(uniqueInOrder(*errors));
    } else if (topic.startsWith(QLatin1String("/orvale/_processing"))) {
        auto list = textArray(message);
        if (!list)
            return;
        for (QString &item : *list) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                item.truncate(colon);
        }
        m_processing = std::move(*list);
    } else if (topic.startsWith(QLatin1String("/orvale/_locked"))) {
        if (!assignList(m_locked))
            return;
    } else if (topic.startsWith(QLatin1String("null")) && m_architecture.isEmpty()) {
        // The device link's check message: the device never said which architecture it has.
        showErrorDialog();
    } else if (topic == QLatin1String("/orvale/_replication")) {
        m_replicationRunning = message == QLatin1String("running");
    } else if (topic == QLatin1String("/orvale/_replication_source")) {
        m_replicationSource = message;
    } else if (topic == QLatin1String("/orvale/_replication_enabled") ||
               topic == QLatin1String("/orvale/_screens_settings")) {
        // Received but not kept.
    } else if (topic == QLatin1String("/orvale/_screens_available")) {
        if (!assignList(m_screensAvailable))
            return;
    } else if (topic.startsWith(QLatin1String("/orvale/_configuration"))) {
        auto document = documentPayload(message);
        if (document && document->is_object()) {
            try {
                m_dynamicConfiguration.updateData(topic, std::move(*document));
            } catch (const std::exception &e) {
                qCWarning(lcState).noquote() << QStringLiteral("Ignored configuration on ") + topic +
                                                    QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }
    } else if (topic.startsWith(QLatin1String("/orvale/_apidocs"))) {
        auto document = documentPayload(message);
        if (document)
            m_apiDocs[topic.section(QLatin1Char('/'), -1)] = std::move(*document);
    }

    if (topic.startsWith(kPrefix))
        runStatusEvaluation();
    notifyListeners();
}

void ContainerProvider::onConnectionStatusChanged(bool value)
{
    m_connected = value;
    if (!value)
        m_authenticated = false;
    if (!m_online && value && appConfig.autoReverseTunnel && reverseTunnelStarter)
        reverseTunnelStarter();
    notifyListeners();
}

void ContainerProvider::onConnectingStatusChanged(bool value)
{
    qDebug().noquote() << QStringLiteral("Connecting status : ") + boolText(value);
    // Queued calls run in the order they were posted, one loop step after the report.
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            m_connecting = value;
            notifyListeners();
        },
        Qt::QueuedConnection);
}

void ContainerProvider::showErrorDialog()
{
    emit errorDialogRequested();
}

void ContainerProvider::displayErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    QStringList lines;
    lines.reserve(errors.size());
    for (const QString &e : errors)
        lines.append(QStringLiteral("• ") + e);
    emit noticeRequested(QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("deviceErrors")},
        {QStringLiteral("text"), lines.join(QLatin1Char('\n'))},
        {QStringLiteral("background"), appConfig.tertiaryYellow},
        {QStringLiteral("foreground"), appConfig.tertiaryBlack},
        {QStringLiteral("durationMs"), errorNoticeMs},
    });
}
