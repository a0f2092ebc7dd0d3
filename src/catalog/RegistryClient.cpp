#include "catalog/RegistryClient.h"
#include "catalog/CatalogReader.h"
#include "utils/JsonParse.h"
#include "utils/Logging.h"
#include "utils/Worker.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <simdjson.h>

#include <iostream>
#include <memory>

namespace {

void printLine(const QString &line)
{
    // endl flushes, so a process reading the output through a pipe sees each line as it is
    // printed.
    std::cout << line.toStdString() << std::endl;
}

QString jsonText(const ordered_json &v)
{
    // A value that is not a string is shown as its JSON text: 5 becomes "5", and null becomes
    // "null".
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
    // Relies on the order of Qt's enum, where connection and proxy errors come before the content
    // errors. TimeoutError and OperationCanceledError lie in the range, so a request that runs
    // into the transfer timeout counts too.
    return (e >= QNetworkReply::ConnectionRefusedError && e <= QNetworkReply::UnknownProxyError) ||
           e == QNetworkReply::ProtocolFailure;
}

// The charset a Content-Type header names, or empty.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so the search starts behind it. From application/json;
    // Charset="UTF-8" it gets UTF-8: the key is compared without case, the quotes go, and the
    // value keeps its case.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        return charset;
    }
    return {};
}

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
    // Deleted here because the QObject destructor, which would delete it as a child, runs only
    // after this class's own members are gone.
    delete m_nam;
}

QString RegistryClient::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            // decode returns a lazy proxy and the conversion to QString does the work, so hasError
            // must be asked after this line.
            QString text = decoder.decode(body);
            if (decoder.hasError())
                throw std::runtime_error("response body is not valid " + charset.toStdString());
            return text;
        }
    }
    // JSON is UTF-8 by its own standard; only a body that is not falls back to one byte per character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless makes a character cut off at the end of the body an error; a stateful decoder
    // would hold its bytes back and wait for more.
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Each byte value is a Latin-1 character, so this last resort cannot fail.
    return QString::fromLatin1(body);
}

namespace {
bool declaresUtf8(const QByteArray &contentType)
{
    // A missing charset counts as UTF-8 because decodeBody tries that first in this case too.
    const QByteArray charset = charsetOf(contentType).toLower();
    return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}
} // namespace

std::vector<CatalogReader::Member> RegistryClient::readCatalogBody(QByteArray body, const QByteArray &contentType,
                                                                   const QDateTime &now, int threads)
{
    // UTF-8, as JSON wants it, goes to the reader as it is: the reader checks the encoding while it
    // parses, so there is no copy, no detour through UTF-16 and no pass of its own.
    if (declaresUtf8(contentType)) {
        // With a BOM, text is a copy and body keeps its bytes; without one, body is moved into
        // text and has to be moved back before decodeBody can read it.
        const bool bom = body.startsWith("\xEF\xBB\xBF");
        // Handed over whole, so the reader can write to it without a copy; it leaves it as it was.
        const auto text = std::make_shared<QByteArray>(bom ? body.mid(3) : std::move(body));
        // Only NotUtf8 leads to the second attempt; other errors of the reader go straight to the
        // caller.
        try {
            return CatalogReader::readCatalog(text, now, threads);
        } catch (const CatalogReader::NotUtf8 &) {
            // Not UTF-8 after all: decoded by the rules of decodeBody below.
            if (!bom)
                body = std::move(*text);
        }
    }
    // Take a body with the byte 0xE9 before a plain letter. With no charset in the header,
    // decodeBody reads it as é and it goes on as two UTF-8 bytes; with utf-8 declared, decodeBody
    // throws.
    QByteArray utf8 = decodeBody(body, contentType).toUtf8();
    body = QByteArray(); // the body goes as soon as it has been decoded
    return CatalogReader::readCatalog(std::make_shared<QByteArray>(std::move(utf8)), now, threads);
}

namespace {
void printSkipped(const QString &line)
{
    printLine(line);
    // noquote keeps the log line the same as the printed one, without added quotes or escapes.
    qCWarning(lcRegistry).noquote() << line;
}

QString skippedLine(const std::string &key, const QString &source, const QString &why)
{
    // With key abc, source main and reason bad the line reads "Skipped catalog entry abc of main:
    // bad"; an empty source drops the " of main".
    const QString where = source.isEmpty() ? QString() : QStringLiteral(" of ") + source;
    return QStringLiteral("Skipped catalog entry ") + QString::fromStdString(key) + where + QStringLiteral(": ") + why;
}

// One registry's catalog, read whole before anything is printed or kept.
void appendMembers(std::vector<CatalogReader::Member> members, ContainerList &out, const QString &registry)
{
    printLine(QStringLiteral("Got data for ") + registry);
    out.reserve(out.size() + members.size());
    // A member without an entry carries its reason in error, so a bad one costs only itself and
    // the rest keep their order.
    for (CatalogReader::Member &member : members) {
        if (member.entry)
            out.push_back(std::move(member.entry));
        else
            printSkipped(skippedLine(member.key, registry, member.error));
    }
}
} // namespace

void RegistryClient::appendCatalog(ordered_json &document, ContainerList &out, const QDateTime &now,
                                   const QString &source)
{
    if (!document.is_object())
        throw std::runtime_error("catalog is not a JSON object");
    out.reserve(out.size() + document.size());
    for (auto it = document.begin(); it != document.end(); ++it) {
        // Only CatalogParseError is caught per entry. Another exception ends the loop and leaves
        // the entries read so far in out.
        try {
            if (!it.value().is_object())
                throw CatalogParseError("entry is not an object");
            out.push_back(std::make_shared<ContainerModel>(
                CatalogReader::readEntry(it.value().dump(), now, QString::fromStdString(it.key()))));
        } catch (const CatalogParseError &e) {
            printSkipped(skippedLine(it.key(), source, QString::fromUtf8(e.what())));
        }
    }
}

void RegistryClient::fetch(const QString &url, std::function<void(Result)> done)
{
    constexpr qint64 kReadChunk = 256 * 1024;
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
    // The silence limit above misses a server that sends a byte now and then; this one ends any
    // transfer, which then counts as unreachable like a silent one.
    QTimer::singleShot(m_transferLimitMs, reply,
                       [reply, url, limit = m_transferLimitMs] {
                           qCWarning(lcRegistry).noquote()
                               << QStringLiteral("Download of %1 stopped: not done after %2 ms").arg(url).arg(limit);
                           reply->abort();
                       });
    // Taken as it comes, in bounded pieces: copying a large body at once would stall this thread.
    reply->setReadBufferSize(kReadChunk);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        if (body->isEmpty()) {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            // Room for the parser's padding too, so the text is never copied to get it.
            if (length > 0 && length < (qint64(1) << 31))
                body->reserve(qsizetype(length) + qsizetype(simdjson::SIMDJSON_PADDING));
        }
        body->append(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        if (status.isValid() && status.toInt() != 200) {
            done({Outcome::Skip, {}});
            return;
        }
        // A body cut short (a limit, a dropped connection) is no catalog: the host counts as out of reach.
        if (status.isValid() && error == QNetworkReply::NoError) {
            // Decoded by the reader: a large catalog's text is read on a worker thread.
            body->append(reply->readAll());
            done({Outcome::Body, {}, std::move(*body), reply->rawHeader("Content-Type")});
            return;
        }
        if (error == QNetworkReply::ProtocolUnknownError)
            done({Outcome::Skip, {}});
        else if (isNetworkLevel(error))
            done({Outcome::Fallback, reply->errorString()});
        else
            done({Outcome::Error, reply->errorString()});
    });
}

void RegistryClient::fetchRegistries(const char *urlKey, std::function<void(std::optional<std::vector<Registry>>)> done,
                                     std::function<void(const std::vector<Registry> &)> early)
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

    struct Load {
        std::vector<Registry> registries;
        std::size_t pending = 0;
        std::function<void(std::optional<std::vector<Registry>>)> done;
        QTimer *early = nullptr;
    };
    auto load = std::make_shared<Load>();
    load->done = std::move(done);
    std::vector<QString> urls;
    for (const auto &item : items) {
        if (!item.is_object()) {
            load->registries.push_back(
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
        load->registries.push_back(std::move(r));
        urls.push_back(url->is_string() ? QString::fromStdString(url->get<std::string>()) : QString());
    }

    for (const auto &r : load->registries)
        if (!r.result)
            ++load->pending;
    if (load->pending == 0) {
        load->done(std::move(load->registries));
        return;
    }
    if (early) {
        load->early = new QTimer(this);
        load->early->setSingleShot(true);
        load->early->setInterval(m_earlyMs);
        connect(load->early, &QTimer::timeout, this, [load, early = std::move(early)] { early(load->registries); });
    }
    // All GETs run at once; each answer that leaves others waiting starts the wait for them anew.
    for (std::size_t i = 0; i < load->registries.size(); ++i) {
        if (load->registries[i].result)
            continue;
        fetch(urls[i], [load, i](Result result) {
            load->registries[i].result = std::move(result);
            if (--load->pending > 0) {
                if (load->early)
                    load->early->start();
                return;
            }
            if (load->early) {
                load->early->stop();
                load->early->deleteLater(); // it holds the load: this ends the cycle
                load->early = nullptr;
            }
            load->done(std::move(load->registries));
        });
    }
}

std::optional<QString> RegistryClient::registryText(const Registry &registry, const QString &fallbackAsset)
{
    // Needs result to be set, which holds for each registry once fetchRegistries has handed over
    // its list.
    switch (registry.result->outcome) {
    case Outcome::Skip:
        break;
    case Outcome::Error:
        throw std::runtime_error(registry.result->text.toStdString());
    case Outcome::Fallback:
        return readString(fallbackAsset);
    case Outcome::Body:
        return decodeBody(registry.result->body, registry.result->contentType);
    }
    return std::nullopt;
}

QDateTime RegistryClient::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::vector<RegistryClient::CatalogSource> RegistryClient::catalogSources(std::vector<Registry> registries)
{
    std::vector<CatalogSource> sources;
    for (Registry &r : registries) {
        if (!r.result || r.result->outcome == Outcome::Skip)
            continue;
        Result &result = *r.result;
        if (result.outcome == Outcome::Fallback) {
            try {
                result = {Outcome::Body,
                          {},
                          readString(QStringLiteral("data.json")).toUtf8(),
                          QByteArrayLiteral("application/json; charset=utf-8")};
            } catch (const std::exception &e) {
                result = {Outcome::Error, QString::fromUtf8(e.what()), {}, {}};
            }
        }
        sources.push_back({r.name, std::move(result)});
    }
    return sources;
}

void RegistryClient::fetchCatalogs(std::function<void(std::optional<std::vector<CatalogSource>>)> done,
                                   std::function<void(std::vector<CatalogSource>)> early)
{
    std::function<void(const std::vector<Registry> &)> soFar;
    if (early)
        // Copies: the bodies are shared, not duplicated, and stay for the whole result.
        soFar = [early = std::move(early)](const std::vector<Registry> &registries) {
            early(catalogSources(registries));
        };
    fetchRegistries(
        "public_data_url",
        [done = std::move(done)](std::optional<std::vector<Registry>> registries) {
            done(registries ? std::optional(catalogSources(std::move(*registries))) : std::nullopt);
        },
        std::move(soFar));
}

ContainerList RegistryClient::readCatalogs(std::vector<CatalogSource> sources, const QDateTime &now, int *read)
{
    ContainerList result;
    int readCount = 0;
    for (CatalogSource &source : sources) {
        try {
            // Thrown so that a failed download and a failed reading end in the same printed line
            // below.
            if (source.result.outcome != Outcome::Body)
                throw std::runtime_error(source.result.text.toStdString());
            const QByteArray contentType = source.result.contentType;
            // Moved on so that the bytes of one catalog are gone before the next is read; the
            // content type is copied out first because the reset clears it.
            QByteArray body = std::move(source.result.body);
            source.result = {};
            // The catalog is read to its end before the first entry is appended, so one that fails
            // adds nothing to result and is not counted.
            appendMembers(readCatalogBody(std::move(body), contentType, now), result, source.registry);
            ++readCount;
        } catch (const std::exception &e) {
            printLine(QStringLiteral("Error getting all containers ") + QString::fromUtf8(e.what()));
        }
    }
    if (read)
        *read = readCount;
    return result;
}

void RegistryClient::getAll(std::function<void(std::optional<ContainerList>)> done)
{
    fetchCatalogs([this, done = std::move(done)](std::optional<std::vector<CatalogSource>> sources) {
        if (!sources) {
            done(std::nullopt);
            return;
        }
        // now() is called while the lambda is built, on this thread: m_clock is not touched by the
        // worker, and one moment applies to the whole catalog list.
        Worker::run(
            this,
            [sources = std::move(*sources), now = now()]() mutable { return readCatalogs(std::move(sources), now); },
            [done](std::shared_ptr<ContainerList> result) {
                // No result from the worker is passed on as nullopt, the same answer as for an
                // unusable registry list.
                done(result ? std::optional<ContainerList>(std::move(*result)) : std::nullopt);
            });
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
                // All bundles are checked before the first is moved out, so one bad bundle drops
                // its registry's whole document and never leaves half of it in result.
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
        // Any other outcome, unreadable JSON or a build_number that is not a string falls through
        // to "-1" at the end; the number 12 without quotes does so too.
        if (r.outcome == Outcome::Body) {
            try {
                const ordered_json doc = parseJson(decodeBody(r.body, r.contentType));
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
