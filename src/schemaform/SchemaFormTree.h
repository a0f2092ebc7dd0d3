#pragma once

#include "schemaform/JsonSchemaFormObject.h"

#include <QString>

// The item tree of one configuration document, built once on private copies of the documents, so
// that edits live until they are written and the caller's documents are never changed.
class SchemaFormTree {
public:
    using Json = nlohmann::ordered_json;

    // Builds the tree; on failure `usable()` is false and `unusableReason()` says which member and what.
    void load(const Json &config, const Json &schema);
    // Parses both texts first (the QML form receives its documents as JSON text).
    void loadText(const QString &configText, const QString &schemaText);

    // No tree and no reason: nothing to edit yet.
    void clear()
    {
        m_root.reset();
        m_reason.clear();
    }

    bool usable() const { return m_root != nullptr; }
    QString unusableReason() const { return m_reason; }
    JsonSchemaFormObject *root() const { return m_root.get(); }

    // False before a tree is built and while any item of the tree breaks its schema.
    bool isValid() const;
    // The first item with a message, in drawing order, or null.
    const JsonSchemaFormObject *firstInvalid(QString *message = nullptr) const;
    // The document to save: every item's value, members that no item stands for unchanged.
    Json written() const;

private:
    void fail(const QString &reason);

    JsonSchemaFormObject::Ptr m_root;
    QString m_reason;
};
