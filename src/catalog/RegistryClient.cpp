#include "catalog/RegistryClient.h"
#include "utils/JsonParse.h"
#include "utils/Logging.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <iostream>
#include <memory>
#include <unordered_map>

namespace {

void printLine(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

QString jsonText(const ordered_json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// Every registry document (list, bundles, version file) is outside input: nesting is bounded.
ordered_json parseJson(const QString &text)
{
    return JsonParse::parseOrThrow(text.toStdString());
}

// The reply never got an HTTP answer because the host could not be reached or talked to.
bool isNetworkLevel(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ConnectionRefusedError && e <= QNetworkReply::UnknownProxyError) ||
           e == QNetworkReply::ProtocolFailure;
}

using DomParser = nlohmann::detail::json_sax_dom_parser<ordered_json>;

// Collects the members of the top-level object in a vector; every member value is built by
// nlohmann's own DOM builder. Inserting into a large ordered_json object is linear per member.
class CatalogSax {
public:
    RegistryClient::CatalogMembers members;

    bool null()
    {
        return scalar([](DomParser &p) { return p.null(); });
    }
    bool boolean(bool v)
    {
        return scalar([v](DomParser &p) { return p.boolean(v); });
    }
    bool number_integer(ordered_json::number_integer_t v)
    {
        return scalar([v](DomParser &p) { return p.number_integer(v); });
    }
    bool number_unsigned(ordered_json::number_unsigned_t v)
    {
        return scalar([v](DomParser &p) { return p.number_unsigned(v); });
    }
    bool number_float(ordered_json::number_float_t v, const std::string &s)
    {
        return scalar([v, &s](DomParser &p) { return p.number_float(v, s); });
    }
    bool string(std::string &v)
    {
        return scalar([&v](DomParser &p) { return p.string(v); });
    }
    bool binary(ordered_json::binary_t &v)
    {
        return scalar([&v](DomParser &p) { return p.binary(v); });
    }

    bool start_object(std::size_t n)
    {
        return open([n](DomParser &p) { return p.start_object(n); });
    }
    bool start_array(std::size_t n)
    {
        if (m_depth == 0)
            throw std::runtime_error("catalog is not a JSON object");
        return open([n](DomParser &p) { return p.start_array(n); });
    }
    bool end_object()
    {
        return close([](DomParser &p) { return p.end_object(); });
    }
    bool end_array()
    {
        return close([](DomParser &p) { return p.end_array(); });
    }

    bool key(std::string &k)
    {
        if (m_depth == 1) {
            m_key = std::move(k);
            return true;
        }
        return m_inner->key(k);
    }

    template<typename Exception> bool parse_error(std::size_t, const std::string &, const Exception &ex) { throw ex; }

private:
    template<typename F> bool scalar(F f)
    {
        if (m_depth == 0)
            throw std::runtime_error("catalog is not a JSON object");
        if (m_depth > 1)
            return f(*m_inner);
        DomParser p(m_value);
        f(p);
        store();
        return true;
    }

    template<typename F> bool open(F f)
    {
        if (m_depth++ == 0)
            return true;
        if (m_depth == 2) {
            m_value = ordered_json();
            m_inner = std::make_unique<DomParser>(m_value);
        }
        return f(*m_inner);
    }

    template<typename F> bool close(F f)
    {
        if (--m_depth == 0)
            return true;
        const bool ok = f(*m_inner);
        if (m_depth == 1) {
            m_inner.reset();
            store();
        }
        return ok;
    }

    void store()
    {
        const auto [it, added] = m_index.try_emplace(m_key, members.size());
        if (added)
            members.emplace_back(std::move(m_key), std::move(m_value));
        else
            members[it->second].second = std::move(m_value);
        m_value = ordered_json();
    }

    int m_depth = 0;
    std::string m_key;
    ordered_json m_value;
    std::unique_ptr<DomParser> m_inner;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace

RegistryClient::RegistryClient(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{}

RegistryClient::~RegistryClient()
{
    // Pending replies die with the manager; their handlers must not run on a half-destroyed client.
    for (QNetworkReply *reply : m_nam->findChildren<QNetworkReply *>())
        QObject::disconnect(reply, nullptr, this, nullptr);
    delete m_nam;
}

QString RegistryClient::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        break;
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(body);
            if (decoder.hasError())
                throw std::runtime_error("response body is not valid " + charset.toStdString());
            return text;
        }
    }
    // JSON is UTF-8 by its own standard; only a body that is not falls back to one byte per character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

RegistryClient::CatalogMembers RegistryClient::parseCatalog(const std::string &text)
{
    if (JsonParse::nestingExceeds(text))
        throw std::runtime_error(JsonParse::tooDeepMessage());
    CatalogSax sax;
    ordered_json::sax_parse(text, &sax);
    return std::move(sax.members);
}

namespace {
// One entry; a bad one is skipped with a line that names it and says why.
void appendEntry(const std::string &key, ordered_json &value, ContainerList &out, const QDateTime &now,
                 const QString &source)
{
    try {
        if (!value.is_object())
            throw CatalogParseError("entry is not an object");
        value["name"] = key;
        out.push_back(std::make_shared<ContainerModel>(ContainerModel::fromJson(value, now)));
    } catch (const std::exception &e) {
        const QString where = source.isEmpty() ? QString() : QStringLiteral(" of ") + source;
        const QString line = QStringLiteral("Skipped catalog entry ") + QString::fromStdString(key) + where +
                             QStringLiteral(": ") + QString::fromUtf8(e.what());
        printLine(line);
        qCWarning(lcRegistry).noquote() << line;
    }
}
} // namespace

void RegistryClient::appendCatalog(CatalogMembers &members, ContainerList &out, const QDateTime &now,
                                   const QString &source)
{
    out.reserve(out.size() + members.size());
    for (auto &[key, value] : members)
        appendEntry(key, value, out, now, source);
}

void RegistryClient::appendCatalog(ordered_json &document, ContainerList &out, const QDateTime &now,
                                   const QString &source)
{
    if (!document.is_object())
        throw std::runtime_error("catalog is not a JSON object");
    out.reserve(out.size() + document.size());
    for (auto it = document.begin(); it != document.end(); ++it)
        appendEntry(it.key(), it.value(), out, now, source);
}

void RegistryClient::fetch(const QString &url, std::function<void(Result)> done)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid()) {
        done({Outcome::Error, QStringLiteral("Invalid URL ") + url + QStringLiteral(": ") + u.errorString()});
        return;
    }
    // Only HTTP(S) registries; anything else the HTTP client would refuse is skipped quietly.
    if ((u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) || u.host().isEmpty()) {
        done({Outcome::Skip, {}});
        return;
    }
    QNetworkRequest request(u);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_nam->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            if (status.toInt() != 200) {
                done({Outcome::Skip, {}});
                return;
            }
            try {
                done({Outcome::Body, decodeBody(reply->readAll(), reply->rawHeader("Content-Type"))});
            } catch (const std::exception &e) {
                done({Outcome::Error, QString::fromStdString(e.what())});
            }
            return;
        }
        const auto error = reply->error();
        if (error == QNetworkReply::ProtocolUnknownError)
            done({Outcome::Skip, {}});
        else if (isNetworkLevel(error))
            done({Outcome::Fallback, reply->errorString()});
        else
            done({Outcome::Error, reply->errorString()});
    });
}

void RegistryClient::fetchRegistries(const char *urlKey, std::function<void(std::optional<std::vector<Registry>>)> done)
{
    ordered_json items;
    try {
        const ordered_json conf = parseJson(readString(QStringLiteral("orvale-registry.conf")));
        if (!conf.is_object() || !conf.contains("items") || !conf["items"].is_array())
            throw std::runtime_error("no items array");
        items = conf["items"];
    } catch (const std::exception &e) {
        qCWarning(lcRegistry).noquote() << "Registry list unusable:" << e.what();
        done(std::nullopt);
        return;
    }

    auto registries = std::make_shared<std::vector<Registry>>();
    std::vector<QString> urls;
    for (const auto &item : items) {
        if (!item.is_object()) {
            registries->push_back(
                {QStringLiteral("null"), Result{Outcome::Error, QStringLiteral("registry is not an object")}});
            urls.emplace_back();
            continue;
        }
        const auto url = item.find(urlKey);
        if (url == item.end())
            continue;
        const auto name = item.find("name");
        Registry r{name == item.end() ? QStringLiteral("null") : jsonText(*name), std::nullopt};
        if (!url->is_string())
            r.result = Result{Outcome::Error, QStringLiteral("registry URL is not a text")};
        registries->push_back(std::move(r));
        urls.push_back(url->is_string() ? QString::fromStdString(url->get<std::string>()) : QString());
    }

    auto pending = std::make_shared<std::size_t>(0);
    for (const auto &r : *registries)
        if (!r.result)
            ++*pending;
    auto finish = std::make_shared<std::function<void(std::optional<std::vector<Registry>>)>>(std::move(done));
    if (*pending == 0) {
        (*finish)(std::move(*registries));
        return;
    }
    // All GETs run at once; results are handed over in list order once the last has answered.
    for (std::size_t i = 0; i < registries->size(); ++i) {
        if ((*registries)[i].result)
            continue;
        fetch(urls[i], [registries, pending, finish, i](Result result) {
            (*registries)[i].result = std::move(result);
            if (--*pending == 0)
                (*finish)(std::move(*registries));
        });
    }
}

std::optional<QString> RegistryClient::registryText(const Registry &registry, const QString &fallbackAsset)
{
    switch (registry.result->outcome) {
    case Outcome::Skip:
        break;
    case Outcome::Error:
        throw std::runtime_error(registry.result->text.toStdString());
    case Outcome::Fallback:
        return readString(fallbackAsset);
    case Outcome::Body:
        return registry.result->text;
    }
    return std::nullopt;
}

void RegistryClient::getAll(std::function<void(std::optional<ContainerList>)> done)
{
    fetchRegistries("public_data_url", [this, done = std::move(done)](std::optional<std::vector<Registry>> registries) {
        if (!registries) {
            done(std::nullopt);
            return;
        }
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
        ContainerList result;
        for (const Registry &r : *registries) {
            try {
                const std::optional<QString> body = registryText(r, QStringLiteral("data.json"));
                if (!body)
                    continue;
                CatalogMembers members = parseCatalog(body->toStdString());
                printLine(QStringLiteral("Got data for ") + r.name);
                appendCatalog(members, result, now, r.name);
            } catch (const std::exception &e) {
                printLine(QStringLiteral("Error getting all containers ") + QString::fromUtf8(e.what()));
            }
        }
        done(std::move(result));
    });
}

void RegistryClient::getAllBundle(std::function<void(std::optional<std::vector<ordered_json>>)> done)
{
    fetchRegistries("public_bundle_url", [done = std::move(done)](std::optional<std::vector<Registry>> registries) {
        if (!registries) {
            done(std::nullopt);
            return;
        }
        std::vector<ordered_json> result;
        for (const Registry &r : *registries) {
            try {
                const std::optional<QString> body = registryText(r, QStringLiteral("bundle.json"));
                if (!body)
                    continue;
                ordered_json document = parseJson(*body);
                if (!document.is_array())
                    throw std::runtime_error("bundle document is not a JSON array");
                for (const auto &bundle : document)
                    if (!bundle.is_object())
                        throw std::runtime_error("bundle is not a JSON object");
                for (auto &bundle : document)
                    result.push_back(std::move(bundle));
            } catch (const std::exception &e) {
                printLine(QStringLiteral("Error getting all bundles ") + QString::fromUtf8(e.what()));
            }
        }
        done(std::move(result));
    });
}

void RegistryClient::getBuildnumber(std::function<void(QString)> done)
{
    fetch(appConfig.versionUrl, [done = std::move(done)](Result r) {
        if (r.outcome == Outcome::Body) {
            try {
                const ordered_json doc = parseJson(r.text);
                if (doc.is_object()) {
                    const auto it = doc.find("build_number");
                    if (it != doc.end() && it->is_string()) {
                        done(QString::fromStdString(it->get<std::string>()));
                        return;
                    }
                }
            } catch (const std::exception &) {}
        }
        printLine(QStringLiteral("Failed to get version!"));
        done(QStringLiteral("-1"));
    });
}
