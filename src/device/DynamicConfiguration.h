#pragma once

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

using ordered_json = nlohmann::ordered_json;

class DynamicConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Latest configuration document and schema of every configurable container, as the device publishes
// them. Documents are shared, not copied: the editor works on the stored objects.
class DynamicConfiguration {
public:
    using Document = std::shared_ptr<ordered_json>;

    static inline const QString prefix = QStringLiteral("/orvale/_configuration/");

    // container name -> document kind ("configuration", "schema", ...) -> document
    QHash<QString, QHash<QString, Document>> data;

    // An empty object removes the container's entry. Throws DynamicConfigurationError when the
    // topic names no document kind; nothing changes then.
    void updateData(const QString &topic, Document document);
    void updateData(const QString &topic, ordered_json document);

    Document getConfig(const QString &name) const;
    Document getSchema(const QString &name) const;
    static QString getUpdateTopic(const QString &name);
    bool hasDynamicConfiguration(const QString &name) const;

private:
    Document get(const QString &name, const QString &kind) const;
};
