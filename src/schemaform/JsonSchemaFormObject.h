#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

// One item of the form: the value of one member of the configuration, with its schema. This class
// is the item for objects (and for any type it does not know); the others derive from it.
// Every item owns its value: edits stay in the item until the tree is written back.
class JsonSchemaFormObject {
public:
    using Json = nlohmann::ordered_json;
    using Ptr = std::unique_ptr<JsonSchemaFormObject>;
    enum class Kind { Object, String, Number, Bool, Array };

    JsonSchemaFormObject(QString name, std::optional<QString> title, std::optional<QString> description, Json schema,
                         std::optional<Json> config, bool isRequired);
    virtual ~JsonSchemaFormObject();
    JsonSchemaFormObject(const JsonSchemaFormObject &) = delete;
    JsonSchemaFormObject &operator=(const JsonSchemaFormObject &) = delete;

    // The item named "root" over the whole document; throws SchemaFormError when it cannot be built.
    static Ptr createRoot(const Json &config, const Json &schema);

    virtual Kind kind() const { return Kind::Object; }

    std::optional<Json> config;
    QString name;
    bool isRequired = false;
    std::optional<QString> title;
    std::optional<QString> description;
    Json schema;
    std::vector<Ptr> children;
    // The schema's own "title", drawn above the children; not an item, so never checked or written.
    std::optional<QString> titleLine;
    JsonSchemaFormObject *parent = nullptr;
    // Position in the parent array; -1 for members.
    int index = -1;

    // Makes the title line and one item per property and per matching pattern-property member.
    std::vector<Ptr> &createChildren();
    Ptr createChild(const QString &memberName, const Json &memberSchema, bool required,
                    const std::optional<QString> &childTitle = std::nullopt);
    virtual Ptr createChildAs(const QString &childName, const std::optional<QString> &childTitle,
                              const std::optional<QString> &childDescription, const Json &childSchema,
                              std::optional<Json> value, const QString &type, bool required, const Json &enumList,
                              const std::optional<QString> &itemTitle);
    static QString getTitle(const Json &schema, const std::optional<QString> &givenTitle = std::nullopt);
    std::optional<Json> _getFromConfig(const QString &memberName) const;

    // The item's value as it goes into the written document. An object starts from its own value, so
    // members that no item stands for stay where they were.
    virtual std::optional<Json> dumpConfig() const;
    // A message when the value breaks the schema; objects and booleans never fail.
    virtual std::optional<QString> validate(const std::optional<Json> &value) const;
    // The message for what this item would write now; nothing for an item that writes nothing.
    virtual std::optional<QString> currentMessage() const;
    // True when nothing in the whole subtree breaks its schema.
    bool isValid() const;
    // The first item of the subtree, in drawing order, with a message.
    const JsonSchemaFormObject *firstInvalid(QString *message = nullptr) const;

    // "network.port", "servers[1].host"; empty for the root.
    QString path() const;

protected:
    // Reads the item's keywords and checks its value; throws SchemaFormError.
    virtual void load();
    [[noreturn]] void fail(const QString &what) const;
    static QString kindName(const Json &value);

    // The position given to the next item this one makes (arrays: the element index).
    int m_nextIndex = -1;
};
