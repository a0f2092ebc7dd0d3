#include "state/DeviceState.h"

#include "utils/JsonParse.h"
#include "utils/JsonVariant.h"
#include "utils/Logging.h"

#include <QSet>

namespace {

// Payloads arrive as one character per byte; JSON is read from that text. A document nested deeper
// than JsonParse::maxDepth is a bad payload like one that is not JSON, but it is logged: it is what a
// hostile peer sends.
std::optional<ordered_json> parseJson(const QString &text)
{
    // The view borrows this buffer, so utf8 has to stay alive and unmodified until the parse is
    // done.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
    // Depth is measured on the raw text, before any JSON value is built from it.
    if (JsonParse::nestingExceeds(view)) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Dropped a device payload of %1 bytes: %2")
                                             .arg(utf8.size())
                                             .arg(QString::fromStdString(JsonParse::tooDeepMessage()));
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next check turns into nullopt.
    ordered_json value = ordered_json::parse(view.begin(), view.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// All or nothing: ["a", 1] gives nullopt rather than a shortened list, while [] gives an empty
// list. Callers can therefore tell a cleared list from a bad payload.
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
    // Parsing an empty text would fail, so it is caught first. Any other payload may come back as
    // any kind of JSON value; a caller that needs an object must check for one.
    if (payload.isEmpty())
        return ordered_json::object();
    return parseJson(payload);
}

// Keeps the first occurrence of each string: ["b", "a", "b"] becomes ["b", "a"]. The set only
// answers the membership test; the order comes from the list.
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

DeviceState::MessageOutcome rejected(DeviceState::MessageOutcome out)
{
    out.rejected = true;
    return out;
}

// The field is written before the signal goes out, so a slot reading the getter sees the new
// value. An equal value emits nothing, which keeps repeated messages from redrawing. The result is
// true in both cases and does not tell whether the value changed.
template<typename T, typename Signal> bool assign(DeviceState *self, T &field, T value, Signal signal)
{
    if (field == value)
        return true;
    field = std::move(value);
    emit(self->*signal)();
    return true;
}

} // namespace

DeviceState::DeviceState(QObject *parent)
    : QObject(parent)
    , m_installedModel(new DeviceListModel(this))
    , m_ipAddressModel(new DeviceListModel(this))
{
    connect(this, &DeviceState::installedChanged, this, [this] { m_installedModel->setNames(m_installed); });
    connect(this, &DeviceState::runningChanged, this, [this] { m_installedModel->setRunning(m_running); });
    connect(this, &DeviceState::lockedChanged, this, [this] { m_installedModel->setLocked(m_locked); });
    connect(this, &DeviceState::ipAddressesChanged, this, [this] {
        QStringList names;
        QStringList values;
        for (const auto &[key, value] : m_ipAddresses.items()) {
            names.append(QString::fromStdString(key));
            values.append(jsonDisplayText(value));
        }
        m_ipAddressModel->setRows(names, values);
    });
}

// Builds a list of pairs rather than one map because a QVariantMap sorts its keys, which would
// lose the order held by the ordered JSON object.
QVariantList DeviceState::ipAddressesVariant() const
{
    QVariantList out;
    for (const auto &[key, value] : m_ipAddresses.items())
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromStdString(key)},
                               {QStringLiteral("value"), jsonDisplayText(value)}});
    return out;
}

void DeviceState::setConnected(bool value)
{
    assign(this, m_connected, value, &DeviceState::connectedChanged);
}

void DeviceState::setConnecting(bool value)
{
    assign(this, m_connecting, value, &DeviceState::connectingChanged);
}

DeviceState::MessageOutcome DeviceState::handleMessage(const QString &topic, const QString &message)
{
    MessageOutcome out;
    auto list = [&](QStringList &field, void (DeviceState::*signal)()) {
        auto value = textArray(message);
        if (value)
            assign(this, field, std::move(*value), signal);
        else
            out.rejected = true;
        return out;
    };

    if (topic.startsWith(QLatin1String("/orvale/_installed")))
        return list(m_installed, &DeviceState::installedChanged);
    if (topic.startsWith(QLatin1String("/orvale/_running")))
        return list(m_running, &DeviceState::runningChanged);
    if (topic.startsWith(QLatin1String("/orvale/_capabilities")))
        return list(m_capabilities, &DeviceState::capabilitiesChanged);
    if (topic.startsWith(QLatin1String("/orvale/_ip"))) {
        auto object = jsonObject(message);
        if (object)
            assign(this, m_ipAddresses, std::move(*object), &DeviceState::ipAddressesChanged);
        else
            out.rejected = true;
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_online"))) {
        const auto object = jsonObject(message);
        if (!object)
            return rejected(out);
        const auto it = object->find("online");
        bool online = false;
        if (it != object->end() && !it->is_null()) {
            if (!it->is_boolean())
                return rejected(out);
            online = it->get<bool>();
        }
        qDebug().noquote() << "Online :" << online;
        assign(this, m_online, online, &DeviceState::onlineChanged);
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_authenticate"))) {
        const auto object = jsonObject(message);
        if (!object)
            return rejected(out);
        const auto it = object->find("authenticated");
        if (it == object->end() || !it->is_boolean())
            return rejected(out);
        out.authenticated = it->get<bool>();
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_arch"))) {
        assign(this, m_architecture, message, &DeviceState::architectureChanged);
        out.architecture = true;
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_version"))) {
        assign(this, m_version, message, &DeviceState::versionChanged);
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_errors"))) {
        const auto errors = textArray(message);
        if (!errors)
            return rejected(out);
        out.errors = uniqueInOrder(*errors);
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_processing"))) {
        auto value = textArray(message);
        if (!value)
            return rejected(out);
        for (QString &item : *value) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                item.truncate(colon);
        }
        assign(this, m_processing, std::move(*value), &DeviceState::processingChanged);
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_locked")))
        return list(m_locked, &DeviceState::lockedChanged);
    if (topic.startsWith(QLatin1String("null"))) {
        // The device link's check message: the device never said which architecture it has.
        out.checkMessage = m_architecture.isEmpty();
        return out;
    }
    if (topic == QLatin1String("/orvale/_replication")) {
        assign(this, m_replicationRunning, message == QLatin1String("running"), &DeviceState::replicationChanged);
        return out;
    }
    if (topic == QLatin1String("/orvale/_replication_source")) {
        assign(this, m_replicationSource, message, &DeviceState::replicationChanged);
        return out;
    }
    if (topic == QLatin1String("/orvale/_replication_enabled") || topic == QLatin1String("/orvale/_screens_settings")) {
        return out; // received but not kept
    }
    if (topic == QLatin1String("/orvale/_screens_available"))
        return list(m_screensAvailable, &DeviceState::screensAvailableChanged);
    if (topic.startsWith(QLatin1String("/orvale/_configuration"))) {
        auto document = documentPayload(message);
        if (document && document->is_object()) {
            try {
                m_dynamicConfiguration.updateData(topic, std::move(*document));
                ++m_documentsRevision;
                emit documentsChanged();
            } catch (const std::exception &e) {
                qCWarning(lcState).noquote() << QStringLiteral("Ignored configuration on ") + topic +
                                                    QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }
        return out;
    }
    if (topic.startsWith(QLatin1String("/orvale/_apidocs"))) {
        auto document = documentPayload(message);
        if (document) {
            m_apiDocs[topic.section(QLatin1Char('/'), -1)] = std::move(*document);
            ++m_documentsRevision;
            emit documentsChanged();
        }
        return out;
    }
    return out;
}
